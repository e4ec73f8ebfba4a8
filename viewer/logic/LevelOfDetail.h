#pragma once

#include "CameraView.h"

#include <QString>

#include <optional>
#include <vector>

class LightFieldParameterization;

// Which level of detail the view draws: the finest (the default), a fixed one,
// or the coarsest that still looks fine at the view's size and zoom. Levels run
// from coarse (0) to fine, as light field files list them.
class LevelOfDetail {
public:
    // The renderer draws levels 0 to kDrawableLevels − 1.
    static constexpr int kDrawableLevels = 5;
    // Automatic keeps a level's typical triangle edge at most this long on screen;
    // larger triangles show their cameras' seams.
    static constexpr double kMaxEdgePixels = 32.0;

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
    // typicalEdges gives them) and the view; 0 without levels.
    int levelFor(const std::vector<double>& edges, const CameraView& view) const;
    static int automaticLevel(const std::vector<double>& edges, const CameraView& view);
    // On-screen length, in pixels, of a segment of `length` across the view at
    // the scene's centre.
    static double projectedLength(double length, const CameraView& view);
    // Each level's mean triangle edge length, over its triangles of existing cameras.
    static std::vector<double> typicalEdges(const LightFieldParameterization& parameterization);

    // "auto", a level's number, or "finest": the form of the command line and the settings.
    QString toText() const;
    static std::optional<LevelOfDetail> fromText(const QString& text);
};
