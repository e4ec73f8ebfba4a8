/*
 * Reads and writes the capture element of a scene document. Reading distinguishes two failures: an
 * element that is absent or names no scene gives no record, while a bad attribute still gives a
 * record, with the reason in its problem text. Callers therefore have to look at problem before
 * tracing from the numbers, since a rejected attribute leaves its default in place. Writing emits
 * attributes that read accepts back, as long as the fields keep to their ranges.
 */
#include "CaptureRecord.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// Reads the attribute `name` into `value` when it is there: a finite number
// from `low` to `high`, whole for integer types. Anything else is the record's
// problem (the first one found is kept) and leaves `value` alone.
template <typename T>
void readNumber(const QDomElement& e, const char* name, double low, double high, T* value,
                QString* problem) {
    const QString key = QString::fromLatin1(name);
    if (!e.hasAttribute(key)) return;
    const QString text = e.attribute(key);
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    constexpr bool whole = std::is_integral_v<T>;
    // The range is tested before the cast, because converting a double that does not fit the
    // integer type is undefined. For integer types 2.0 passes and 2.5 does not.
    if (ok && std::isfinite(v) && v >= low && v <= high && (!whole || v == std::floor(v))) {
        *value = T(v);
        return;
    }
    // A later bad attribute does not replace the first message; the quoted text is cut to 40
    // characters so that a long value cannot swamp it.
    if (problem->isEmpty())
        *problem = QStringLiteral("%1=\"%2\" must be a %3 from %4 to %5")
                       .arg(key, text.left(40),
                            whole ? QStringLiteral("whole number") : QStringLiteral("number"),
                            QString::number(low, 'g', 17), QString::number(high, 'g', 17));
}

// Only lower-case digits pass, so a fingerprint in upper case is reported as a problem.
bool isFingerprint(const QString& text) {
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace

std::optional<CaptureRecord> CaptureRecord::read(const QDomElement& root) {
    const QDomElement e = root.firstChildElement(QString::fromLatin1(kTag));
    if (e.isNull()) return std::nullopt;
    CaptureRecord record;
    record.model = e.attribute(QStringLiteral("model"));
    record.demo = e.attribute(QStringLiteral("demo")).toLower() == QLatin1String("true");
    if (record.model.isEmpty() && !record.demo) return std::nullopt;
    // Points into the local record, so each check below shares one message and sees whether an
    // earlier one has already failed.
    QString* problem = &record.problem;
    // A radius above √0.5 is one the viewer cannot show; 0 is no model at all.
    readNumber(e, "radius", std::numeric_limits<double>::min(), kMaxRadius, &record.radius,
               problem);
    readNumber(e, "samples", 1, kMaxSamples, &record.samples, problem);
    readNumber(e, "sets", 1, kMaxSets, &record.sets, problem);
    readNumber(e, "turntable", -kMaxTurntable, kMaxTurntable, &record.turntable, problem);
    readNumber(e, "subdivisions", 0, kMaxSubdivisions, &record.subdivisions, problem);
    readNumber(e, "width", 1, kMaxSide, &record.width, problem);
    readNumber(e, "height", 1, kMaxSide, &record.height, problem);
    // The upper limit is 2^53; up to there a double holds each whole number exactly, so the value
    // survives the detour through double in readNumber.
    readNumber(e, "modelBytes", 0, 9007199254740992.0, &record.modelBytes, problem);
    if (e.hasAttribute(QStringLiteral("modelGeometry"))) {
        record.modelGeometry = e.attribute(QStringLiteral("modelGeometry"));
        if (!isFingerprint(record.modelGeometry) && problem->isEmpty())
            *problem = QStringLiteral("modelGeometry must be 64 hexadecimal digits");
    }
    if (e.hasAttribute(QStringLiteral("background"))) {
        const QStringList parts = e.attribute(QStringLiteral("background")).split(QLatin1Char(','));
        // With three parts the loop leaves the fourth component at its default of 1.
        bool ok = parts.size() == 3 || parts.size() == 4;
        // Stops at the first bad part. The components before it have been stored by then, so a
        // failed background can be half replaced.
        for (int k = 0; ok && k < parts.size(); ++k) {
            const double v = parts[k].trimmed().toDouble(&ok);
            ok = ok && v >= 0.0 && v <= 1.0; // NaN too
            if (ok) record.background[size_t(k)] = float(v);
        }
        if (!ok && problem->isEmpty())
            *problem = QStringLiteral("background=\"%1\" must be r,g,b or r,g,b,a, each from 0 "
                                      "to 1")
                           .arg(e.attribute(QStringLiteral("background")).left(40));
    }
    // Added once at the end, so the checks above can test for an empty message and store only the
    // detail.
    if (!problem->isEmpty())
        *problem = QStringLiteral("the capture record <%1> cannot be used: %2")
                       .arg(QString::fromLatin1(kTag), *problem);
    return record;
}

void CaptureRecord::write(QXmlStreamWriter& xml) const {
    xml.writeEmptyElement(QString::fromLatin1(kTag));
    // The demo flag wins: a record with both set is written without its model.
    if (demo)
        xml.writeAttribute(QStringLiteral("demo"), QStringLiteral("true"));
    else
        xml.writeAttribute(QStringLiteral("model"), model);
    // The shortest text that reads back as the same double, independent of the user's locale.
    xml.writeAttribute(QStringLiteral("radius"),
                       QString::number(radius, 'g', QLocale::FloatingPointShortest));
    // Each float is widened first, so its text may be long, but it converts back to the same
    // float. All four components are written, even when three were read.
    QStringList colour;
    for (float c : background)
        colour << QString::number(double(c), 'g', QLocale::FloatingPointShortest);
    xml.writeAttribute(QStringLiteral("background"), colour.join(QLatin1Char(',')));
    xml.writeAttribute(QStringLiteral("samples"), QString::number(samples));
    xml.writeAttribute(QStringLiteral("sets"), QString::number(sets));
    xml.writeAttribute(QStringLiteral("turntable"),
                       QString::number(turntable, 'g', QLocale::FloatingPointShortest));
    xml.writeAttribute(QStringLiteral("subdivisions"), QString::number(subdivisions));
    xml.writeAttribute(QStringLiteral("width"), QString::number(width));
    xml.writeAttribute(QStringLiteral("height"), QString::number(height));
    // The unknown size of -1 lies outside the range read accepts, so it is left out and comes back
    // as the default.
    if (modelBytes >= 0)
        xml.writeAttribute(QStringLiteral("modelBytes"), QString::number(modelBytes));
    if (!modelGeometry.isEmpty())
        xml.writeAttribute(QStringLiteral("modelGeometry"), modelGeometry);
}

QString CaptureRecord::modelPath(const QString& documentFolder) const {
    if (model.isEmpty()) return QString();
    // An absolute model path passes through unchanged apart from the cleaning; the folder matters
    // only for a relative one.
    return QDir::cleanPath(QDir(documentFolder).absoluteFilePath(model));
}
