#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// What an export of a light field into other tools' datasets writes. Points,
// camera centres and depths come out in the light field's units times `scale`,
// about `center`: a light field point p is written as center + scale · p, so
// the cameras sit at distance `scale` from `center` and a model made with
// lfkit make of radius r (default 0.6) keeps r · scale.
struct ExportSettings {
    enum class DepthFile { None, Png16, Exr };
    enum class DepthKind { Range, Z }; // distance along the ray, or along the optical axis

    int set = 0;
    double scale = 1.0;
    std::array<double, 3> center{0, 0, 0};
    DepthFile depthFile = DepthFile::Png16;
    DepthKind depthKind = DepthKind::Z;
    bool alpha = false;         // NeRF colour with alpha 0 on background
    int holdout = 0;            // NeRF: every K-th camera into the test split; 0 none
    int testPoses = 0;          // NeRF: novel test views traced from the model
    bool fileExtensions = true; // NeRF: file_path with ".png" (false: as Blender's scenes)
    int64_t points = 0;         // COLMAP / PLY point budget; 0 the format's default
    QString lightFieldPath;     // the input, for the traced test views and the records
    // Called from the calling thread: what is being written, done of total.
    std::function<void(const QString& stage, int64_t done, int64_t total)> progress;

    std::array<double, 3> toOutput(const std::array<double, 3>& p) const {
        return {center[0] + scale * p[0], center[1] + scale * p[1], center[2] + scale * p[2]};
    }
    void report(const QString& stage, int64_t done, int64_t total) const {
        if (progress) progress(stage, done, total);
    }
};
