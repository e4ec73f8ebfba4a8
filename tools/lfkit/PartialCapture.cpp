#include "PartialCapture.h"

#include "LfkitCommand.h"
#include "LfkitFiles.h"
#include "RegularFileOpen.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace {
constexpr int kRecordVersion = 1;

void addCount(QCryptographicHash& hash, size_t size) {
    const qint64 count = qint64(size);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&count), sizeof count));
}

// Values of plain numbers, as their bytes, after their count.
template <typename T> void addArray(QCryptographicHash& hash, const std::vector<T>& values) {
    addCount(hash, values.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(values.data()),
                                qsizetype(values.size() * sizeof(T))));
}

QString shown(const QJsonValue& value) {
    if (value.isUndefined()) return QStringLiteral("not set");
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return value.toVariant().toString();
}
} // namespace

QString PartialCapture::recordPath(const QString& lightFieldPath) {
    return lightFieldPath + QStringLiteral(".json");
}

QString PartialCapture::fingerprint(const std::vector<CaptureModel>& models) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const CaptureModel& model : models) {
        addCount(hash, model.meshes.size());
        for (const CaptureModel::Mesh& mesh : model.meshes) {
            addArray(hash, mesh.positions);
            addArray(hash, mesh.normals);
            addArray(hash, mesh.colors);
            addArray(hash, mesh.uvs);
            addArray(hash, mesh.triangles);
            addArray(hash, std::vector<float>(mesh.diffuse.begin(), mesh.diffuse.end()));
            const CaptureModel::Texture none;
            const CaptureModel::Texture& texture = mesh.texture ? *mesh.texture : none;
            addArray(hash, std::vector<int>{texture.width, texture.height});
            addArray(hash, texture.texels);
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

void PartialCapture::write(const QString& lightFieldPath) const {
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
    if (!QFileInfo(lightFieldPath).isFile())
        lfkitFail(lightFieldPath, QStringLiteral("no such file"));
    const QString path = recordPath(lightFieldPath);
    QFile file;
    if (openRegularFile(file, path))
        lfkitFail(lightFieldPath,
                  QStringLiteral("not a partial light field: there is no %1 beside it (lfkit make "
                                 "--cameras FIRST:LAST writes one)")
                      .arg(QFileInfo(path).fileName()));
    QJsonParseError error;
    const QJsonObject record = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        lfkitFail(path, QStringLiteral("not JSON: ") + error.errorString());
    if (record.value("partialLightField").toInt() != kRecordVersion)
        lfkitFail(path, QStringLiteral("not the record of a partial light field (version %1)")
                            .arg(kRecordVersion));
    PartialCapture part;
    const QJsonObject cameras = record.value("cameras").toObject();
    part.firstCamera = cameras.value("first").toInt(-1);
    part.lastCamera = cameras.value("last").toInt(-1);
    part.totalCameras = cameras.value("total").toInt(0);
    if (part.firstCamera < 0 || part.lastCamera < part.firstCamera ||
        part.lastCamera >= part.totalCameras)
        lfkitFail(path, QStringLiteral("its camera range %1 to %2 of %3 is not a range")
                            .arg(part.firstCamera)
                            .arg(part.lastCamera)
                            .arg(part.totalCameras));
    part.fileBytes = qint64(record.value("fileBytes").toDouble());
    part.options = record.value("options").toObject();
    const QJsonObject scene = record.value("scene").toObject();
    part.imageSets = scene.value("imageSets").toInt();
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
