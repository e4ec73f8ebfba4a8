#include "LightFieldValidation.h"

#include "LightField.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace {

using Vec3 = std::array<double, 3>;

constexpr int kListed = 5; // offenders named per finding

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// R(row, col) of the rotation block, stored column by column.
double rotation(const CameraMatrix& m, int row, int col) {
    return double(m[4 * col + row]);
}

// Largest deviation of R·Rᵀ from the identity; NaN when the block holds NaN.
double orthonormalityError(const CameraMatrix& m) {
    double worst = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += rotation(m, i, k) * rotation(m, j, k);
            const double deviation = std::fabs(sum - (i == j ? 1.0 : 0.0));
            if (std::isnan(deviation)) return deviation; // std::max would drop it
            worst = std::max(worst, deviation);
        }
    return worst;
}

double determinant(const CameraMatrix& m) {
    const auto r = [&m](int row, int col) { return rotation(m, row, col); };
    return r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
           r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
           r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
}

// A largest deviation for a message: "not a number" when one of them was NaN.
QString deviationText(double worst, bool nan) {
    return nan ? QStringLiteral("not a number") : QString::number(worst, 'g', 3);
}

// Collects offenders of one kind: counts them, keeps the first few for the message.
class Offenders {
public:
    void add(uint64_t number) {
        if (m_listed.size() < kListed) m_listed << QString::number(number);
        ++m_count;
    }
    uint64_t count() const { return m_count; }
    QString list() const {
        return m_listed.join(QStringLiteral(", ")) +
               (m_count > kListed ? QStringLiteral(", …") : QString());
    }

private:
    QStringList m_listed;
    uint64_t m_count = 0;
};

// "N of M cameras WHAT (cameras a, b, …DETAIL)", when there are offenders.
void addCameraFinding(std::vector<ValidationFinding>* findings, ValidationFinding::Kind kind,
                      const Offenders& offenders, uint32_t cameraCount, const QString& what,
                      const QString& detail) {
    if (offenders.count() == 0) return;
    findings->push_back({kind, QStringLiteral("%1 of %2 cameras %3 (cameras %4%5)")
                                   .arg(offenders.count())
                                   .arg(cameraCount)
                                   .arg(what, offenders.list(), detail)});
}

} // namespace

std::vector<ValidationFinding> validateLightField(const LightField& lightField,
                                                  const ValidationTolerances& tolerances) {
    std::vector<ValidationFinding> findings;
    const LightFieldParameterization& p = lightField.parameterization;
    const uint32_t cameraCount = uint32_t(std::min<size_t>(p.cameraCount, p.cameras.size()));
    const QString range = cameraCount > 0 ? QStringLiteral("0 … %1").arg(cameraCount - 1)
                                          : QStringLiteral("none (no cameras)");

    for (size_t l = 0; l < p.lods.size(); ++l) {
        const LightFieldLOD* lod = p.lods[l].get();
        if (!lod) continue;
        const QString level = QStringLiteral("level %1: ").arg(l);
        const size_t indexCount = std::min<size_t>(lod->indexCount, lod->indices.size());
        if (indexCount % 3 != 0)
            findings.push_back(
                {ValidationFinding::IndexCountNotTriple,
                 level + QStringLiteral("index count %1 is not a multiple of 3 (%2 left over)")
                             .arg(indexCount)
                             .arg(indexCount % 3)});
        uint64_t badIndices = 0;
        Offenders badTriangle, inward;
        for (size_t t = 0; 3 * t + 2 < indexCount; ++t) {
            const int32_t* corner = lod->indices.data() + 3 * t;
            bool inRange = true;
            for (int k = 0; k < 3; ++k) {
                if (corner[k] < 0 || uint32_t(corner[k]) >= cameraCount) {
                    ++badIndices;
                    inRange = false;
                }
            }
            if (!inRange) {
                badTriangle.add(t);
                continue;
            }
            const Vec3 a = cameraPosition(p.cameras[corner[0]]);
            const Vec3 b = cameraPosition(p.cameras[corner[1]]);
            const Vec3 c = cameraPosition(p.cameras[corner[2]]);
            const Vec3 centroid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3,
                                (a[2] + b[2] + c[2]) / 3};
            if (!(dot(cross(minus(b, a), minus(c, a)), centroid) > 0.0)) inward.add(t);
        }
        // An index in an incomplete last triple is still an index of the level.
        for (size_t i = indexCount - indexCount % 3; i < indexCount; ++i)
            if (lod->indices[i] < 0 || uint32_t(lod->indices[i]) >= cameraCount) ++badIndices;
        if (badIndices > 0) {
            QString where = badTriangle.count() > 0
                                ? QStringLiteral("in %1 triangles: %2")
                                      .arg(badTriangle.count())
                                      .arg(badTriangle.list())
                                : QStringLiteral("in the incomplete last triple");
            findings.push_back({ValidationFinding::IndexOutOfRange,
                                level + QStringLiteral("%1 camera indices outside %2 (%3)")
                                            .arg(badIndices)
                                            .arg(range, where)});
        }
        if (inward.count() > 0)
            findings.push_back(
                {ValidationFinding::InwardTriangle,
                 level + QStringLiteral(
                             "%1 of %2 triangles face inward or are degenerate (triangles %3)")
                             .arg(inward.count())
                             .arg(indexCount / 3)
                             .arg(inward.list())});
    }

    Offenders notOrthonormal, mirrored, offSphere;
    double worstRotation = 0.0, worstRadius = 0.0;
    bool rotationNaN = false, radiusNaN = false;
    for (uint32_t i = 0; i < cameraCount; ++i) {
        const double error = orthonormalityError(p.cameras[i]);
        if (!(error <= tolerances.orthonormality)) {
            notOrthonormal.add(i);
            rotationNaN = rotationNaN || std::isnan(error);
            worstRotation = std::max(worstRotation, error);
        } else if (determinant(p.cameras[i]) < 0.0) {
            mirrored.add(i);
        }
        const Vec3 position = cameraPosition(p.cameras[i]);
        const double radiusError = std::fabs(std::sqrt(dot(position, position)) - 1.0);
        if (!(radiusError <= tolerances.radius)) {
            offSphere.add(i);
            radiusNaN = radiusNaN || std::isnan(radiusError);
            worstRadius = std::max(worstRadius, radiusError);
        }
    }
    addCameraFinding(&findings, ValidationFinding::RotationNotOrthonormal, notOrthonormal,
                     cameraCount, QStringLiteral("have a rotation block that is not orthonormal"),
                     QStringLiteral("; largest deviation of R·Rᵀ from I: ") +
                         deviationText(worstRotation, rotationNaN));
    addCameraFinding(&findings, ValidationFinding::RotationMirrored, mirrored, cameraCount,
                     QStringLiteral("have a mirroring rotation block, determinant −1"), QString());
    addCameraFinding(&findings, ValidationFinding::CameraOffSphere, offSphere, cameraCount,
                     QStringLiteral("are off the unit sphere"),
                     QStringLiteral("; largest |distance − 1|: ") +
                         deviationText(worstRadius, radiusNaN));
    return findings;
}
