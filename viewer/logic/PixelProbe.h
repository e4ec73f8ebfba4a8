#pragma once

#include <QString>

#include <array>
#include <optional>

// What the probe read at one pixel from the ray caster's PROBE build (see
// fp_prm_raycaster.glsl): the four parts it writes, decoded.
struct PixelProbe {
    enum class Outcome {
        Background, // the ray met no surface
        Surface,
        BackgroundHit, // a hit where the kept cameras see background: drawn as background
    };
    Outcome outcome = Outcome::Background;
    std::array<int, 3> cameras{-1, -1, -1}; // the triangle's; −1 where unknown (per-triangle path)
    std::array<double, 3> barycentric{};
    std::array<double, 3> weights{}; // the blend weights at the hit, rejected cameras at 0
    std::array<bool, 3> rejected{};  // beyond errorThreshold of the hit
    double eyeDistance = -1.0;       // of the hit; −1 without one
    double doubt = 0.0;              // 0 trusted … 1 not
    std::array<double, 4> parts{};   // disagreement, rejection, angle, background

    // The parts as read (RGBA each, parts 0-3); nothing for a pixel no ray was
    // cast through (read as the clear value, below zero).
    static std::optional<PixelProbe> decode(const std::array<std::array<float, 4>, 4>& parts);
    // One line for the status bar or a tooltip.
    QString text() const;
};
