#pragma once

// The ranges a view's pose keeps to, wherever it comes from (the command line,
// a pose or path file, a bookmark, the mouse): the zoom the mouse reaches, a pan
// (in units of the scene radius / zoom) that keeps the object within a few views.
namespace ViewRanges {
constexpr double kMinZoom = 0.05, kMaxZoom = 50.0;
constexpr double kMaxPan = 100.0; // either way, on each axis
} // namespace ViewRanges
