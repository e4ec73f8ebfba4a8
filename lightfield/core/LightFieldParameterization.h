#pragma once

#include "LightFieldLOD.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class LightFieldStream;

// A camera matrix: 16 floats column by column. Its upper-left 3 × 3 block R
// takes world coordinates into the camera's frame; the camera sits at R's third
// row, (m[2], m[6], m[10]).
using CameraMatrix = std::array<float, 16>;

// Where the camera of a camera matrix sits: R's third row.
std::array<double, 3> cameraPosition(const CameraMatrix& m);

// The cameras of a light field and their triangulations at several levels of detail.
class LightFieldParameterization {
public:
    virtual ~LightFieldParameterization();

    uint8_t type = 0; // 1: sphere-hemisphere
    uint32_t cameraCount = 0;
    std::vector<CameraMatrix> cameras;
    uint8_t lodCount = 0;
    std::vector<std::unique_ptr<LightFieldLOD>> lods;

    void read(LightFieldStream& stream);
    void write(LightFieldStream& stream) const;
};
