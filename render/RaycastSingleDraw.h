#pragma once

#include "GLBuffer.h"
#include "GLTexture.h"
#include "LightFieldParameterization.h"

#include <QString>

#include <vector>

class LightFieldImageSet;
class LightFieldLOD;

// The GL side of drawing a level of the ray caster in one draw: every camera's
// rotation in one texture, each level's triangles in one vertex buffer (corners
// with their camera positions, barycentric weight and the three cameras'
// indices), and the image set's array textures bound on units 0 and 1.
class RaycastSingleDraw {
public:
    // Why the set cannot be drawn at once (cameras more than the rotation texture
    // holds, images not in arrays); empty when it can.
    static QString refusal(const LightFieldImageSet& set, size_t cameraCount);

    explicit RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount);

    // Issues the bindings and the draw of one level (inside a display list being
    // compiled, they are recorded there) and leaves the bindings as they were.
    void draw(size_t level, const LightFieldLOD& lod, const LightFieldImageSet& set);

private:
    void fillLevel(size_t level, const LightFieldLOD& lod);

    const std::vector<CameraMatrix>& m_cameras;
    GLTexture m_rotations;
    std::vector<GLBuffer> m_levels;     // empty owners until first drawn
    std::vector<GLsizei> m_vertexCount; // by level
};
