/*
 * Unpacks the four RGBA values read at a pixel into named fields, and words them as one line. The
 * first three parts each hold a triple, one entry per camera of the triangle, with a single value
 * in the fourth channel; the last part holds the four terms that text lists after the doubt.
 */
#include "PixelProbe.h"

#include <QStringList>

#include <cmath>

std::optional<PixelProbe> PixelProbe::decode(const std::array<std::array<float, 4>, 4>& parts) {
    // The clear value: −1 everywhere, where the fragment was discarded.
    if (parts[0][3] < 0 || parts[2][0] < 0) return std::nullopt;
    PixelProbe p;
    // Outcome and rejections share one number: the remainder by 4 is the outcome, the quotient a
    // bit mask of rejected cameras. 21 gives 1, a surface, and 5, binary 101, so cameras 0 and 2
    // are rejected. Rounding keeps a float just below 21 from being cut to 20.
    const int code = int(std::lround(parts[0][3]));
    const int outcome = code % 4, rejected = code / 4;
    p.outcome = outcome == 1   ? Outcome::Surface
                : outcome == 2 ? Outcome::BackgroundHit
                               : Outcome::Background;
    for (size_t k = 0; k < 3; ++k) {
        p.cameras[k] = int(std::lround(parts[0][k]));
        p.rejected[k] = (rejected >> k) & 1;
        p.weights[k] = parts[1][k];
        p.barycentric[k] = parts[2][k];
    }
    p.eyeDistance = parts[1][3];
    p.doubt = parts[2][3];
    for (size_t k = 0; k < 4; ++k)
        p.parts[k] = parts[3][k];
    return p;
}

QString PixelProbe::text() const {
    QStringList cams;
    for (size_t k = 0; k < 3; ++k) {
        const QString name = cameras[k] >= 0 ? QString::number(cameras[k]) : QStringLiteral("?");
        // The blend weights belong to a hit, so a ray that met nothing shows the barycentric
        // coordinates instead.
        cams << QStringLiteral("%1 (%2%3)")
                    .arg(name)
                    .arg(outcome == Outcome::Background ? barycentric[k] : weights[k], 0, 'f', 2)
                    .arg(rejected[k] ? QStringLiteral(", rejected") : QString());
    }
    QString line = QStringLiteral("cameras %1").arg(cams.join(QStringLiteral(", ")));
    if (outcome == Outcome::Background) return line + QStringLiteral(" · no surface");
    line += QStringLiteral(" · hit %1 from the eye").arg(eyeDistance, 0, 'f', 3);
    if (outcome == Outcome::BackgroundHit) line += QStringLiteral(" (drawn as background)");
    return line + QStringLiteral(" · doubt %1 (depth %2, rejected %3, angle %4, background %5)")
                      .arg(doubt, 0, 'f', 2)
                      .arg(parts[0], 0, 'f', 2)
                      .arg(parts[1], 0, 'f', 2)
                      .arg(parts[2], 0, 'f', 2)
                      .arg(parts[3], 0, 'f', 2);
}
