#include "RefocusOptions.h"

#include "QPrismoWidget.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

const QString kAperture = QStringLiteral("aperture");
const QString kFocus = QStringLiteral("focus");
const QString kSamples = QStringLiteral("aperture-samples");

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

void RefocusOptions::addTo(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        kAperture,
        QStringLiteral("Depth of field: average eye positions over a lens of radius A (scene "
                       "units; the object lies in the unit sphere); 0 is the plain view."),
        QStringLiteral("A")));
    parser.addOption(QCommandLineOption(
        kFocus,
        QStringLiteral("With --aperture: the distance from the eye that stays sharp "
                       "(default: the scene centre's)."),
        QStringLiteral("D")));
    parser.addOption(QCommandLineOption(
        kSamples, QStringLiteral("With --aperture: eye positions averaged (default 32)."),
        QStringLiteral("N")));
}

std::optional<QString> RefocusOptions::readFrom(const QCommandLineParser& parser) {
    if (parser.isSet(kAperture)) {
        aperture = number(parser.value(kAperture));
        if (!aperture || *aperture < 0 || *aperture > kMaximumAperture)
            return QStringLiteral("--aperture needs a lens radius from 0 to %1, not %2")
                .arg(kMaximumAperture)
                .arg(parser.value(kAperture));
    }
    if (parser.isSet(kFocus)) {
        focus = number(parser.value(kFocus));
        if (!focus || *focus <= 0)
            return QStringLiteral("--focus needs a positive distance, not %1")
                .arg(parser.value(kFocus));
    }
    if (parser.isSet(kSamples)) {
        bool ok = false;
        samples = parser.value(kSamples).toInt(&ok);
        if (!ok || samples < 1 || samples > DepthOfField::kMaximumSamples)
            return QStringLiteral("--aperture-samples needs a count from 1 to %1, not %2")
                .arg(DepthOfField::kMaximumSamples)
                .arg(parser.value(kSamples));
    }
    if (!aperture && (parser.isSet(kFocus) || parser.isSet(kSamples)))
        return QStringLiteral("--focus and --aperture-samples go with --aperture");
    return std::nullopt;
}

void RefocusOptions::applyTo(ViewerState& state, bool converged) const {
    if (!aperture) return;
    RefocusSettings& dof = state.refocus;
    dof.enabled = true;
    dof.aperture = *aperture;
    if (focus) dof.focus = *focus;
    dof.sampleCount = samples;
    if (converged) dof.samplesPerPaint = samples;
}
