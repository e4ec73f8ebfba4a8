/*
 * Turns command-line text into checked numbers. Each parser works on local values and writes its
 * result only once every check has passed, so a false return leaves the caller's size, colour or
 * radius as it was.
 */
#include "CaptureOptions.h"

#include "CaptureModel.h"

#include <QStringList>

namespace CaptureOptions {

bool parseSize(const QString& text, int* width, int* height) {
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() < 1 || parts.size() > 2) return false;
    // okH starts true because a lone number has no height to parse: "512" gives 512 × 512, while
    // "640X480" is lower-cased and split into 640 and 480.
    bool okW = false, okH = true;
    const int w = parts[0].toInt(&okW);
    const int h = parts.size() == 2 ? parts[1].toInt(&okH) : w;
    if (!okW || !okH || w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    *width = w;
    *height = h;
    return true;
}

bool parseColor(const QString& text, std::array<float, 4>* color) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3 && parts.size() != 4) return false;
    std::array<float, 4> c{0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok || !(v >= 0.0 && v <= 1.0)) return false; // NaN too
        c[size_t(i)] = float(v);
    }
    *color = c;
    return true;
}

bool parseRadius(const QString& text, double* radius, QString* error) {
    bool ok = false;
    const double r = text.toDouble(&ok);
    if (!ok || !(r > 0.0)) {
        *error = QStringLiteral("--radius expects a positive number, not '%1'").arg(text);
        return false;
    }
    // The margin admits a limit rounded up in its last digits: 0.7071067812 is about 1.3e-11 too
    // large and passes, 0.7072 fails.
    if (r > CaptureModel::kMaxRadius + 1e-9) {
        *error =
            QStringLiteral("--radius %1 is larger than 0.7071 (the square root of 0.5): the viewer "
                           "discards every line of sight outside that sphere")
                .arg(text);
        return false;
    }
    *radius = r;
    return true;
}

} // namespace CaptureOptions
