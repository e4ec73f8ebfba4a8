#pragma once

#include <QJsonObject>

#include <array>
#include <optional>

// The units an Orbicon export records under "orbicon" in its transforms*.json:
// a light field point p is written as center + scale · p (ExportSettings), so
// the capture cameras lie on the sphere of radius `scale` about `center`.
struct ExportUnits {
    double scale = 1.0;
    std::array<double, 3> center{0, 0, 0};

    // A point of the file back in the light field's units: (p − center) / scale.
    std::array<double, 3> toLightField(const std::array<double, 3>& p) const {
        return {(p[0] - center[0]) / scale, (p[1] - center[1]) / scale, (p[2] - center[2]) / scale};
    }
};

namespace ExportUnitsJson {
// The units under "orbicon" in a transforms.json's top-level object; none when
// it has no "orbicon" object or that holds neither "scale" nor "center" (a
// missing one of the two is 1 or the origin). Throws QException with the cause
// for a scale that is not a positive finite number or a centre that is not
// three finite numbers.
std::optional<ExportUnits> read(const QJsonObject& top);
} // namespace ExportUnitsJson
