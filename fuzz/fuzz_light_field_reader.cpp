// libFuzzer entry point for the light field reader: any bytes must either read
// as a light field or fail with the reader's messages, never crash, hang or
// allocate what the input does not hold. What reads is also validated and its
// first images decoded, as `lfkit validate` and `extract` would.
//   cmake -S . -B build-fuzz -DORBICON_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++
//   cmake --build build-fuzz --target fuzz_light_field_reader
//   build-fuzz/fuzz/fuzz_light_field_reader -max_len=1048576 -max_total_time=60 \
//       NEW_INPUTS_DIR fuzz/corpus/fuzz_light_field_reader
#include "ImageDecoding.h"
#include "LightField.h"
#include "LightFieldValidation.h"
#include "QException.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const LightField lightField(buffer);
        validateLightField(lightField);
        for (const LightFieldImageSet* set : lightField.imageSets) {
            if (set->imageCount == 0) continue;
            ImageDecoding::decodeColorPixels(*set, 0);
            if (set->hasDepthPlane()) ImageDecoding::decodeDepthPixels(*set, 0);
        }
    } catch (const QException&) {
    } catch (const char*) {
    }
    return 0;
}
