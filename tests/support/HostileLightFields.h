#pragma once

// Light fields that are valid by their layout but made to cost the reader far
// more than their size on disk: many cameras and sets of empty images, and
// files whose images are holes (sparse files of any claimed size).

#include "LightFieldFixtures.h"
#include "OffscreenRun.h"
#include "TestFiles.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

namespace fixtures {

// `sets` sets of 0 × 0 luminance images on `cameras` cameras.
inline QByteArray emptyImagesLightField(uint32_t cameras, uint32_t sets) {
    auto lightField = makeLightField(cameras, {});
    for (uint32_t s = 0; s < sets; ++s)
        lightField->appendImageSet(makeSet({1, 0, 0, 1, 2}, cameras, 0));
    return bytesOf(*lightField);
}

// 600 cameras by 3000 sets of empty images at `path`: 74 KB on disk, 1.8 million images.
inline QString writeManyEmptyImages(const QString& path) {
    return writeTestFile(path, emptyImagesLightField(600, 3000));
}

// One set of `width` × `height` RGB images on `cameras` cameras, written at
// `path` with the images left as a hole: the file claims cameras × width ×
// height × 3 bytes of images but takes almost nothing on disk. Returns the
// file's size.
inline qint64 writeSparseLightField(const QString& path, uint32_t cameras, uint32_t width,
                                    uint32_t height) {
    auto lightField = makeLightField(cameras, {});
    auto set = std::make_unique<LightFieldImageSet>();
    describeSet(*set, {3, width, height, 1, 2});
    set->imageCount = cameras;
    lightField->appendImageSet(std::move(set));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
    lightField->write(file, [&](int, LightFieldStream&) {
        file.seek(file.pos() + qint64(cameras) * width * height * 3);
    });
    return file.size();
}

// AddressSanitizer reserves terabytes of shadow memory at start, so a program
// built with it cannot start under an address-space limit at all.
#ifdef ORBICON_SANITIZED
#define SKIP_UNDER_ADDRESS_LIMIT()                                                                 \
    GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit"
#else
#define SKIP_UNDER_ADDRESS_LIMIT() static_cast<void>(0)
#endif

// 96 images of 4096 × 4096 RGB claimed (4.5 GiB, a hole on disk) in huge.lfs:
// more than either tool may take under the tests' address-space limits.
struct HugeLightField {
    QString path;
    qint64 size = -1;
};
inline HugeLightField writeHugeLightField(const QString& dir) {
    HugeLightField huge{dir + QStringLiteral("/huge.lfs")};
    huge.size = writeSparseLightField(huge.path, 96, 4096, 4096);
    return huge;
}

// A program run that failed at once (exit code 1: it neither blocked nor
// crashed) and named `cause` on stderr.
inline void expectRefusal(const ProgramRun& run, const QString& cause) {
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(cause)) << run.err.toStdString();
}

// A run of a program on a hostile input and what its refusal must name.
struct RefusalCase {
    const char* what;
    QStringList arguments;
    const char* cause;
};

// Each case run by `run(arguments)` must be refused (expectRefusal).
template <class Run> void expectRefusals(std::initializer_list<RefusalCase> cases, Run run) {
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusal(run(c.arguments), QString::fromUtf8(c.cause));
    }
}

// What running out of memory while loading the file `name` of `size` bytes says.
inline QString notEnoughMemoryText(const char* name, qint64 size) {
    return QStringLiteral("not enough memory to load %1: %2 MiB needed")
        .arg(QLatin1String(name))
        .arg((size + (1 << 20) - 1) >> 20);
}

} // namespace fixtures
