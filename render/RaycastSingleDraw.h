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
// with their camera positions, barycentric weight, the three cameras' indices,
// layers and arrays), and the image set's array textures bound for the draw.
// Cameras in one array: colour on units 0-2 and depth on 3-5, the array on each
// corner's unit. Cameras filling several colour arrays ("pages"): colour page p
// on unit p, depth page q (two cameras a layer: half the pages) on unit
// pages + q, and the fragment stage picks each corner's page. Either way a level
// is one draw, and the same calls at every level.
class RaycastSingleDraw {
public:
    // The unit of the rotations, after the images' units, for a set in `pages`
    // colour arrays.
    static int rotationUnit(uint32_t pages);
    // The units of the images' samplers by name, for the single-draw fragment
    // program of a set in `pages` colour arrays.
    static std::vector<std::pair<QString, int>> imageUnits(uint32_t pages);

    // Why the set cannot be drawn at once (cameras more than the rotation texture
    // holds, images not in arrays, arrays more than the texture units take);
    // empty when it can.
    static QString refusal(const LightFieldImageSet& set, size_t cameraCount);

    // Whether every camera of the level lies in the first array.
    static bool inFirstPage(const LightFieldLOD& lod);

    // Uploads the rotations; not inside a display list being compiled (the
    // upload would be recorded instead of done).
    explicit RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount);

    // Fills the level's vertex buffer once. Not inside a display list being
    // compiled: buffer data is not recorded in lists.
    void prepare(size_t level, const LightFieldLOD& lod);
    // Issues the bindings and the draw of a prepared level (inside a display
    // list being compiled, they are recorded there) and leaves the bindings as
    // they were.
    void draw(size_t level, const LightFieldImageSet& set);

private:
    const std::vector<CameraMatrix>& m_cameras;
    uint32_t m_pageLayers;
    GLTexture m_rotations;
    std::vector<GLBuffer> m_levels; // empty owners until first drawn
    std::vector<GLsizei> m_corners; // by level
};
