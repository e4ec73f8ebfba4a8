#include "CaptureRecord.h"

#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

template <typename T> void readNumber(const QDomElement& e, const char* name, T* value) {
    bool ok = false;
    const double v = e.attribute(QString::fromLatin1(name)).toDouble(&ok);
    if (ok && std::isfinite(v)) *value = T(v);
}

} // namespace

std::optional<CaptureRecord> CaptureRecord::read(const QDomElement& root) {
    const QDomElement e = root.firstChildElement(QString::fromLatin1(kTag));
    if (e.isNull()) return std::nullopt;
    CaptureRecord record;
    record.model = e.attribute(QStringLiteral("model"));
    record.demo = e.attribute(QStringLiteral("demo")).toLower() == QLatin1String("true");
    if (record.model.isEmpty() && !record.demo) return std::nullopt;
    // A radius the viewer cannot show (outside (0, √0.5]) keeps the default.
    double radius = 0.0;
    readNumber(e, "radius", &radius);
    if (radius > 0.0 && radius <= 0.70710678118654752) record.radius = radius;
    readNumber(e, "samples", &record.samples);
    readNumber(e, "sets", &record.sets);
    readNumber(e, "turntable", &record.turntable);
    readNumber(e, "subdivisions", &record.subdivisions);
    readNumber(e, "width", &record.width);
    readNumber(e, "height", &record.height);
    const QStringList parts = e.attribute(QStringLiteral("background")).split(QLatin1Char(','));
    for (int k = 0; k < 4 && k < parts.size(); ++k) {
        bool ok = false;
        const double v = parts[k].toDouble(&ok);
        if (ok && v >= 0.0 && v <= 1.0) record.background[size_t(k)] = float(v);
    }
    return record;
}

void CaptureRecord::write(QXmlStreamWriter& xml) const {
    xml.writeEmptyElement(QString::fromLatin1(kTag));
    if (demo)
        xml.writeAttribute(QStringLiteral("demo"), QStringLiteral("true"));
    else
        xml.writeAttribute(QStringLiteral("model"), model);
    xml.writeAttribute(QStringLiteral("radius"),
                       QString::number(radius, 'g', QLocale::FloatingPointShortest));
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
}

QString CaptureRecord::modelPath(const QString& documentFolder) const {
    if (model.isEmpty()) return QString();
    return QDir::cleanPath(QDir(documentFolder).absoluteFilePath(model));
}
