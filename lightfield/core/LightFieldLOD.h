#pragma once

#include <cstdint>
#include <vector>

class LightFieldStream;

// One level of detail: camera indices in triples, triple t being the corners of
// triangle t. The file does not check the indices; after reading, the triangles
// whose three indices name existing cameras are listed in `validTriangles`, so
// users need not check per frame.
class LightFieldLOD {
public:
    virtual ~LightFieldLOD();

    uint32_t indexCount = 0;
    std::vector<int32_t> indices;

    // Triangle numbers t (indices 3t … 3t+2) whose corners are all in 0 … N−1;
    // an incomplete last triple is never listed.
    std::vector<uint32_t> validTriangles;
    void findValidTriangles(uint32_t cameraCount);

    void read(LightFieldStream& stream);
    void write(LightFieldStream& stream) const;
};
