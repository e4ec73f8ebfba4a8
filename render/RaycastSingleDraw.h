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
// with their camera positions, barycentric weight, the three cameras' indices
// and layers), and the image set's array textures bound per corner: colour on
// units 0-2, depth on 3-5. Where the cameras fill more than one array, the
// triangles are grouped by the arrays of their corners, one draw a group.
class RaycastSingleDraw {
public:
    static constexpr int kRotationUnit = 6;

    // Why the set cannot be drawn at once (cameras more than the rotation texture
    // holds, images not in arrays); empty when it can.
    static QString refusal(const LightFieldImageSet& set, size_t cameraCount);

    // Uploads the rotations; not inside a display list being compiled (the
    // upload would be recorded instead of done).
    explicit RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount);

    // Fills the level's vertex buffer once. Not inside a display list being
    // compiled: buffer data is not recorded in lists.
    void prepare(size_t level, const LightFieldLOD& lod);
    // Issues the bindings and the draws of a prepared level (inside a display
    // list being compiled, they are recorded there) and leaves the bindings as
    // they were.
    void draw(size_t level, const LightFieldImageSet& set);
    // How many draws a level takes: one for each set of arrays its triangles'
    // corners are in.
    static size_t drawCount(const LightFieldLOD& lod);

private:
    // Triangles whose corners lie in the same three arrays, in a row of the buffer.
    struct Group {
        uint32_t pages[3];
        GLint first;
        GLsizei count;
    };

    const std::vector<CameraMatrix>& m_cameras;
    uint32_t m_pageLayers;
    GLTexture m_rotations;
    std::vector<GLBuffer> m_levels;           // empty owners until first drawn
    std::vector<std::vector<Group>> m_groups; // by level
};
