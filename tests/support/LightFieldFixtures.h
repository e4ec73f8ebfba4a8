#pragma once

// Small light fields built in memory, their bytes as the writer makes them, and
// cameras placed on the sphere as the capture rig places them.

#include "CVector.h"
#include "ImageCodes.h"
#include "LightField.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>

#include <memory>

namespace fixtures {

// The matrix of a camera at direction p on the unit sphere, looking at the
// centre: rows x, y, z with z = p normalised and x = up × z, up being +y (+z for
// a camera on the vertical axis); column-major, no translation.
inline CameraMatrix cameraMatrixAt(CVector p) {
    p.normalize();
    CVector up(0, 1, 0);
    if (crossProduct(up, p).length() < 1e-6) up = CVector(0, 0, 1);
    CVector x = crossProduct(up, p);
    x.normalize();
    const CVector axes[3] = {x, crossProduct(p, x), p};
    CameraMatrix m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[4 * col + row] = float(axes[row][col]);
    m[15] = 1.0f;
    return m;
}

struct SetSpec {
    uint32_t format, width, height, compression, dataType;
    uint32_t depthWidth = 0, depthHeight = 0, depthCompression = 0, depthDataType = 0;
};

// Gives `set` the codes and sizes of s; its images stay as they are.
inline void describeSet(LightFieldImageSet& set, const SetSpec& s) {
    set.format = s.format;
    set.width = s.width;
    set.height = s.height;
    set.compression = s.compression;
    set.dataType = s.dataType;
    set.depthWidth = s.depthWidth;
    set.depthHeight = s.depthHeight;
    set.depthCompression = s.depthCompression;
    set.depthDataType = s.depthDataType;
}

// An image set whose pixel bytes count up from a seed, so every byte is known.
inline std::unique_ptr<LightFieldImageSet> makeSet(const SetSpec& s, uint32_t cameras,
                                                   uint8_t seed) {
    auto set = std::make_unique<LightFieldImageSet>();
    describeSet(*set, s);
    set->imageCount = cameras;
    uint64_t colorBytes = 0, depthBytes = 0;
    set->computeImageSizes(&colorBytes, &depthBytes);
    uint8_t value = seed;
    for (uint32_t i = 0; i < cameras; ++i) {
        set->images.emplace_back(new uint8_t[colorBytes]);
        for (uint64_t b = 0; b < colorBytes; ++b)
            set->images.back()[b] = value++;
        if (set->hasDepthPlane()) {
            set->depthImages.emplace_back(new uint8_t[depthBytes]);
            for (uint64_t b = 0; b < depthBytes; ++b)
                set->depthImages.back()[b] = value++;
        }
    }
    return set;
}

// A light field of `cameras` cameras (identity-like matrices), two levels and
// the given sets.
inline std::unique_ptr<LightField> makeLightField(uint32_t cameras,
                                                  std::initializer_list<SetSpec> sets) {
    auto lf = std::make_unique<LightField>();
    lf->parameterization.type = 1;
    lf->parameterization.cameraCount = cameras;
    for (uint32_t i = 0; i < cameras; ++i) {
        CameraMatrix m{};
        for (int k = 0; k < 16; ++k)
            m[k] = float(i) + k / 16.0f; // every value distinct
        lf->parameterization.cameras.push_back(m);
    }
    lf->parameterization.lodCount = 2;
    for (int l = 0; l < 2; ++l) {
        auto lod = std::make_unique<LightFieldLOD>();
        for (uint32_t t = 0; t < 3u * (l + 1); ++t)
            lod->indices.push_back(int32_t(t % cameras));
        lod->indexCount = uint32_t(lod->indices.size());
        lf->parameterization.lods.push_back(std::move(lod));
    }
    uint8_t seed = 7;
    for (const SetSpec& s : sets)
        lf->appendImageSet(makeSet(s, cameras, seed += 31));
    lf->backgroundColor = {0.25f, 0.5f, 0.75f, 1.0f};
    return lf;
}

inline QByteArray bytesOf(const LightField& lf) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    lf.write(buffer);
    return bytes;
}

inline std::unique_ptr<LightField> readBytes(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return std::make_unique<LightField>(buffer);
}

// Copies the light field file `from` to `to` with every camera index moved past
// the cameras: the copy reads, but each of its triangles is set aside.
inline bool copyWithUnknownCameras(const QString& from, const QString& to) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly)) return false;
    LightField lf(in);
    for (const auto& lod : lf.parameterization.lods)
        for (int32_t& index : lod->indices)
            index += int32_t(lf.parameterization.cameraCount);
    if (!out.open(QIODevice::WriteOnly)) return false;
    lf.write(out);
    return true;
}

} // namespace fixtures
