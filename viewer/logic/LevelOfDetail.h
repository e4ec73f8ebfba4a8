#pragma once

#include "CameraView.h"

#include <QString>

#include <optional>
#include <vector>

class LightFieldParameterization;

// Which level of detail the view draws: the finest (the default), a fixed one,
// or the coarsest whose picture cannot be told from the finest's at the view's
// size and zoom and that draws no slower than any finer level. Levels run from
// coarse (0) to fine, as light field files list them.
class LevelOfDetail {
public:
    // The renderer draws levels 0 to kDrawableLevels − 1.
    static constexpr int kDrawableLevels = 5;
    // Automatic takes a coarser level only where its cameras lie at most this
    // many view pixels apart, seen at the object: the spacing of a level against
    // the footprint of a pixel there. A coarser triangle sees a point from
    // cameras farther from the eye, so what they disagree on (occlusions, the
    // silhouette, a surface's depth quantised by the capture) lands farther off.
    // Measured on the demo, the duck and the spider (642 cameras, 256-pixel
    // capture, three poses), the level before the finest loses up to 0.7 dB
    // against it at 32-pixel views (its cameras 8 pixels apart) and up to 2 dB
    // on the duck at 24 pixels (4 pixels apart); at 64 to 512 pixels 1 to 4 dB.
    static constexpr double kMaxEdgePixels = 2.0;
    // The modelled cost of drawing a level, in depth lookups a fragment, from
    // its typical edge: the march crosses the depth range its triangle's
    // cameras span, which grows with the triangle (bench_raycast: 86.9 lookups
    // at level 0 of a 2562-camera file, edge 1.05, and 39.0 at level 4, edge
    // 0.066). Used where no measured costs are given.
    static constexpr double kLookupsBase = 35.8;
    static constexpr double kLookupsPerEdge = 48.7;

    enum class Mode { Finest, Automatic, Fixed };

    static LevelOfDetail finest() { return {Mode::Finest, 0}; }
    static LevelOfDetail automatic() { return {Mode::Automatic, 0}; }
    static LevelOfDetail fixed(int level) { return {Mode::Fixed, level}; }

    Mode mode = Mode::Finest;
    int level = 0; // with Mode::Fixed

    bool operator==(const LevelOfDetail& other) const {
        return mode == other.mode && (mode != Mode::Fixed || level == other.level);
    }

    // How many levels of a light field with `lodCount` levels can be drawn.
    static int drawableCount(int lodCount);
    // The level drawn, given each level's typical edge length (coarse to fine, as
    // typicalEdges gives them) and the view; 0 without levels. `costs` are the
    // levels' drawing costs in any one unit (measured, for example a frame's
    // time); without them, or with fewer than the levels, modelledCosts.
    int levelFor(const std::vector<double>& edges, const CameraView& view,
                 const std::vector<double>& costs = {}) const;
    static int automaticLevel(const std::vector<double>& edges, const CameraView& view,
                              const std::vector<double>& costs = {});
    // Each level's modelled cost from its edge (kLookupsBase, kLookupsPerEdge).
    static std::vector<double> modelledCosts(const std::vector<double>& edges);
    // On-screen length, in pixels, of a segment of `length` across the view at
    // the scene's centre.
    static double projectedLength(double length, const CameraView& view);
    // Each level's mean triangle edge length, over its triangles of existing cameras.
    static std::vector<double> typicalEdges(const LightFieldParameterization& parameterization);

    // "auto", a level's number, or "finest": the form of the command line and the settings.
    QString toText() const;
    static std::optional<LevelOfDetail> fromText(const QString& text);
};
