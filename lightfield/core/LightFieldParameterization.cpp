#include "LightFieldParameterization.h"

#include "LightFieldStream.h"
#include "QException.h"

std::array<double, 3> cameraPosition(const CameraMatrix& m) {
    return {m[2], m[6], m[10]};
}

LightFieldParameterization::~LightFieldParameterization() = default;

void LightFieldParameterization::read(LightFieldStream& stream) {
    type = stream.readUint8();
    cameraCount = stream.readUint32();
    stream.require(uint64_t(cameraCount) * sizeof(CameraMatrix));
    cameras.resize(cameraCount);
    stream.readWords(cameras.data(), uint64_t(cameraCount) * 16);
    lodCount = stream.readUint8();
    lods.clear();
    for (int i = 0; i < lodCount; ++i) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->read(stream);
        lod->findValidTriangles(cameraCount);
        lods.push_back(std::move(lod));
    }
}

void LightFieldParameterization::write(LightFieldStream& stream) const {
    // Counts that promise more than the arrays hold cannot be written.
    if (cameras.size() < cameraCount || lods.size() != lodCount)
        throw QException(QStringLiteral("Write error!"));
    stream.writeUint8(type);
    stream.writeUint32(cameraCount);
    stream.writeWords(cameras.data(), uint64_t(cameraCount) * 16);
    stream.writeUint8(lodCount);
    for (const auto& lod : lods)
        lod->write(stream);
}
