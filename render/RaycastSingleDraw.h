#pragma once

#include "GLBuffer.h"
#include "GLTexture.h"
#include "LightFieldParameterization.h"

#include <QString>

#include <array>

#include <vector>

class LightFieldImageSet;
class LightFieldLOD;

// The GL side of drawing a level of the ray caster in one draw. What is drawn is
// not the level's triangles but a coarse shell around the ball that holds the
// object (an icosahedron, 20 faces), so that every pixel is shaded once whatever
// the level's triangle count: a software rasterizer shades a block on a
// triangle's edge once for each triangle that touches it. The fragment stage
// finds the level's triangle that the eye ray meets by walking across its edges
// (LevelWalkTable, one table and one start map a level), and reads the cameras'
// positions, rotations, layers and arrays from one camera table. Cameras in one
// array: colour on units 0-2 and depth on 3-5, the array on each corner's unit.
// Cameras filling several colour arrays ("pages"): colour page p on unit p,
// depth page q (two cameras a layer: half the pages) on unit pages + q, and the
// fragment stage picks each corner's page. Either way a level is one draw, and
// the same calls at every level.
class RaycastSingleDraw {
public:
    // The unit of the camera table, after the images' units, for a set in
    // `pages` colour arrays; the level's triangle table and start map follow it.
    static int firstTableUnit(uint32_t pages);
    // The units of the camera table, triangle table and start map by name.
    static std::vector<std::pair<QString, int>> tableUnits(uint32_t pages);
    // The units of the images' samplers by name, for the single-draw fragment
    // program of a set in `pages` colour arrays.
    static std::vector<std::pair<QString, int>> imageUnits(uint32_t pages);

    // Why the set cannot be drawn at once (cameras more than the camera table
    // holds, a texture size too small for the walk's tables, images not in
    // arrays, arrays more than the texture units take); empty when it can.
    static QString refusal(const LightFieldImageSet& set, size_t cameraCount);

    // Whether every camera of the level lies in the first array.
    static bool inFirstPage(const LightFieldLOD& lod);

    // Uploads the camera table and the shell; not inside a display list being
    // compiled (the upload would be recorded instead of done).
    explicit RaycastSingleDraw(const std::vector<CameraMatrix>& cameras, size_t levelCount);

    // Fills the level's triangle table and start map once. Not inside a display
    // list being compiled: texture data is not recorded in lists.
    void prepare(size_t level, const LightFieldLOD& lod);
    // Issues the bindings and the draw of a prepared level (inside a display
    // list being compiled, they are recorded there) and leaves the bindings as
    // they were.
    void draw(size_t level, const LightFieldImageSet& set);

private:
    std::vector<std::array<double, 3>> m_positions;
    GLTexture m_cameraTable;
    GLBuffer m_shell;
    std::vector<GLTexture> m_triangles; // by level; empty owners until first drawn
    std::vector<GLTexture> m_seeds;
    std::vector<size_t> m_triangleCounts;
};
