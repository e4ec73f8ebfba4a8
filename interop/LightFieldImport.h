#pragma once

#include "HemisphereResampler.h"
#include "LightField.h"
#include "PosedDataset.h"
#include "SphereFit.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// Posed pictures with depth into a light field: the camera centres are fitted
// with a sphere (or given one), moved and scaled so that it is the unit sphere;
// each picture is resampled into its camera's hemisphere image; the camera
// mesh is the spherical Delaunay triangulation of their directions at several
// levels (SphericalTriangulation).
namespace LightFieldImport {

struct Settings {
    int size = 0; // image side; 0: from the sources' focal lengths (2 f), 64 to 512
    DepthKind depthKind = DepthKind::Z;
    bool floatDepth = false;
    std::array<float, 3> background{0, 0, 0};
    // The cameras' sphere; without either, the one an Orbicon export recorded
    // (PosedDataset::units), else fitted.
    std::optional<std::array<double, 3>> center;
    std::optional<double> radius;
    // Centres farther from the sphere than this share of its radius are
    // refused; farther than warnDeviation, warned about (each view is placed as
    // if taken from the sphere, which shifts its parallax).
    double maxDeviation = 0.10, warnDeviation = 0.01;
    int threads = 0; // 0: one per core
};

struct Report {
    SphereFit sphere;
    bool recordedSphere = false; // the sphere is the one the dataset's export recorded
    int size = 0;
    int levels = 0;
    std::vector<int> levelTriangles;
    HemisphereResampler::Counts counts;
    QStringList warnings;
    double seconds = 0;
};

// The image side chosen for Settings::size 0.
int automaticSize(const PosedDataset& dataset);

// Throws QException "FILE: cause" (a picture or depth map that cannot be read
// or has the wrong size, depth out of range) or with the cause for the dataset
// as a whole (the cameras far from a sphere, naming the spread; on one circle).
// `progress` gets frames done and the total, from the calling thread.
std::unique_ptr<LightField> run(const PosedDataset& dataset, const Settings& settings,
                                Report* report, const std::function<void(int, int)>& progress = {});

} // namespace LightFieldImport
