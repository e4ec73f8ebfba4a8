#include "LightFieldLOD.h"

#include "LightFieldStream.h"
#include "QException.h"

LightFieldLOD::~LightFieldLOD() = default;

void LightFieldLOD::findValidTriangles(uint32_t cameraCount) {
    validTriangles.clear();
    const uint32_t triangles = uint32_t(indices.size() / 3);
    for (uint32_t t = 0; t < triangles; ++t) {
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t index = indices[3 * size_t(t) + k];
            valid = valid && index >= 0 && uint32_t(index) < cameraCount;
        }
        if (valid) validTriangles.push_back(t);
    }
}

void LightFieldLOD::read(LightFieldStream& stream) {
    indexCount = stream.readUint32();
    stream.require(uint64_t(indexCount) * 4);
    indices.resize(indexCount);
    stream.readWords(indices.data(), indexCount);
}

void LightFieldLOD::write(LightFieldStream& stream) const {
    if (indices.size() < indexCount) throw QException(QStringLiteral("Write error!"));
    stream.writeUint32(indexCount);
    stream.writeWords(indices.data(), indexCount);
}
