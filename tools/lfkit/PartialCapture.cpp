/*
 * Stores, loads and compares the JSON record that lies beside a partial light field. Writing and
 * reading use the same keys and version number, so a change to one side needs the same change on
 * the other. Reading stops at lfkitFail when a number is missing, fractional or out of range, so a
 * record that is returned has a camera range inside its total. The comparison covers what the
 * parts of one light field must share and leaves out the camera range and file size, which are
 * each part's own.
 */
#include "PartialCapture.h"

#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "QException.h"
#include "RegularFileOpen.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <set>

namespace {
// Written into each record and required by read, so raising it makes records written before
// unreadable.
constexpr int kRecordVersion = 1;
// As the other JSON inputs (camera files, paths): far more than any record holds.
constexpr qint64 kMaxRecordBytes = qint64(64) << 20;
// Byte counts up to 2^53, which a JSON number holds exactly.
constexpr double kMaxFileBytes = 9007199254740992.0;

// Text of a JSON value for messages. Arrays and objects are written as compact JSON because a
// variant holding a list or map converts to an empty string.
QString shown(const QJsonValue& value) {
    if (value.isUndefined()) return QStringLiteral("not set");
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}

// The whole number `name` of `object` in [low, high]; lfkitFail(path, …) naming
// it when it is missing, not a number, not whole or out of range.
double wholeNumber(const QString& path, const QJsonObject& object, const char* key,
                   const QString& name, double low, double high) {
    const QJsonValue value = object.value(QLatin1String(key));
    const double v = value.toDouble();
    if (!value.isDouble() || !std::isfinite(v) || v != std::floor(v) || v < low || v > high)
        lfkitFail(path, QStringLiteral("\"%1\" must be a whole number from %2 to %3, not %4")
                            .arg(name, QString::number(low, 'f', 0), QString::number(high, 'f', 0),
                                 value.isDouble()      ? QString::number(v, 'g', 17)
                                 : value.isUndefined() ? QStringLiteral("missing")
                                                       : shown(value)));
    return v;
}
} // namespace

// Added to the whole name and not put in place of the suffix, so a.lfs and a.bin would have
// separate records.
QString PartialCapture::recordPath(const QString& lightFieldPath) {
    return lightFieldPath + QStringLiteral(".json");
}

QString PartialCapture::fingerprint(const std::vector<CaptureModel>& models) {
    // Only pointers are gathered, in the order of the models, so no geometry is copied; they need
    // to last just for the call below.
    std::vector<const CaptureModel*> all;
    for (const CaptureModel& model : models)
        all.push_back(&model);
    return CaptureModel::fingerprint(all);
}

void PartialCapture::write(const QString& lightFieldPath) const {
    // The file size is stored as a double, which is exact up to 2^53, the limit that read sets for
    // it.
    const QJsonObject record{
        {"partialLightField", kRecordVersion},
        {"cameras",
         QJsonObject{{"first", firstCamera}, {"last", lastCamera}, {"total", totalCameras}}},
        {"fileBytes", double(fileBytes)},
        {"options", options},
        {"scene", QJsonObject{{"imageSets", imageSets},
                              {"layered", layered},
                              {"layerNames", QJsonArray::fromStringList(layerNames)}}}};
    const QString path = recordPath(lightFieldPath);
    const QByteArray json = QJsonDocument(record).toJson();
    writeOutputFile(path, [&json](QIODevice& file) { file.write(json); });
}

PartialCapture PartialCapture::read(const QString& lightFieldPath) {
    // The light field is checked before its record, so a mistyped path is reported as such and not
    // as a missing record.
    if (const auto refused = regularFileProblem(lightFieldPath))
        lfkitFail(lightFieldPath, refused->text);
    const QString path = recordPath(lightFieldPath);
    QFile file;
    // This opening only finds out why a record cannot be used. A missing one is reported against
    // the light field, the path the user gave; other reasons name the record. The contents are
    // read separately below, under the size limit.
    if (const auto refused = openRegularFile(file, path)) {
        if (refused->kind == FileRefusal::Kind::Missing)
            lfkitFail(lightFieldPath,
                      QStringLiteral("not a partial light field: there is no %1 beside it (lfkit "
                                     "make --cameras FIRST:LAST writes one)")
                          .arg(QFileInfo(path).fileName()));
        lfkitFail(path, QStringLiteral("cannot read the record: ") + refused->text);
    }
    file.close();
    QByteArray json;
    try {
        json = readSmallRegularFile(path, kMaxRecordBytes, QStringLiteral("a part's record"));
    } catch (const QException& e) {
        lfkitFail(path, e.message());
    }
    QJsonParseError error;
    // Text that does not parse gives an empty object, and so does valid JSON whose top level is an
    // array. The first is caught by the error test, the second by the version test, where the
    // absent key reads as 0.
    const QJsonObject record = QJsonDocument::fromJson(json, &error).object();
    if (error.error != QJsonParseError::NoError)
        lfkitFail(path, QStringLiteral("not JSON: ") + error.errorString());
    if (record.value("partialLightField").toInt() != kRecordVersion)
        lfkitFail(path, QStringLiteral("not the record of a partial light field (version %1)")
                            .arg(kRecordVersion));
    PartialCapture part;
    const QJsonObject cameras = record.value("cameras").toObject();
    constexpr double kMaxCameras = std::numeric_limits<int>::max();
    // The order matters, as each number bounds the next. With a total of 642, first may be 0 to
    // 641; with first at 214, last may be 214 to 641. Merging relies on these limits when it
    // indexes cameras.
    part.totalCameras =
        int(wholeNumber(path, cameras, "total", QStringLiteral("cameras.total"), 1, kMaxCameras));
    part.firstCamera = int(wholeNumber(path, cameras, "first", QStringLiteral("cameras.first"), 0,
                                       part.totalCameras - 1));
    part.lastCamera = int(wholeNumber(path, cameras, "last", QStringLiteral("cameras.last"),
                                      part.firstCamera, part.totalCameras - 1));
    part.fileBytes = qint64(
        wholeNumber(path, record, "fileBytes", QStringLiteral("fileBytes"), 0, kMaxFileBytes));
    // An absent object reads as an empty one, so differenceFrom shows the options the other part
    // has as "not set" here.
    part.options = record.value("options").toObject();
    const QJsonObject scene = record.value("scene").toObject();
    part.imageSets = int(wholeNumber(path, scene, "imageSets", QStringLiteral("scene.imageSets"), 1,
                                     std::numeric_limits<int32_t>::max()));
    part.layered = scene.value("layered").toBool();
    for (const QJsonValue& name : scene.value("layerNames").toArray())
        part.layerNames << name.toString();
    return part;
}

QString PartialCapture::differenceFrom(const PartialCapture& other,
                                       const QString& otherName) const {
    auto differ = [&](const QString& name, const QJsonValue& mine, const QJsonValue& theirs) {
        return QStringLiteral("%1 is %2 here, %3 in %4")
            .arg(name, shown(mine), shown(theirs), otherName);
    };
    if (totalCameras != other.totalCameras)
        return differ(QStringLiteral("the number of cameras"), totalCameras, other.totalCameras);
    // The names of both sides are joined, so an option that only one part has is found too: its
    // value on the other side is undefined, which equals no stored value. The set is sorted, so
    // with several differences the alphabetically first is named, whichever part is asked.
    std::set<QString> names;
    for (const QString& name : options.keys() + other.options.keys())
        names.insert(name);
    for (const QString& name : names)
        if (options.value(name) != other.options.value(name))
            return differ(name, options.value(name), other.options.value(name));
    if (imageSets != other.imageSets || layered != other.layered || layerNames != other.layerNames)
        return differ(QStringLiteral("the scene"), layerNames.join(','),
                      other.layerNames.join(','));
    return {};
}
