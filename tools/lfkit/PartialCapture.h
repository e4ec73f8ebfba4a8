#pragma once

#include "CaptureModel.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

// What a partial light field (lfkit make --cameras FIRST:LAST) was made from,
// kept as JSON in a record beside it, PART.lfs.json. The light field file stays
// a plain one that every reader takes (only its range's cameras, no levels);
// the record says which range of how many cameras it holds, every option that
// shapes its pixels, the models with a fingerprint of their loaded geometry,
// and what the scene document of the whole needs, so that lfkit merge can
// check that parts belong together before it joins them.
struct PartialCapture {
    int firstCamera = 0, lastCamera = -1, totalCameras = 0;
    qint64 fileBytes = 0;   // size of the light field file the record belongs to
    QJsonObject options;    // name → value; parts agree when these are equal
    int imageSets = 0;      // of the scene document
    bool layered = false;   // of the scene document
    QStringList layerNames; // of the scene document

    static QString recordPath(const QString& lightFieldPath);
    // SHA-256 over everything of the models that the tracer reads (geometry,
    // colours, materials, textures), after they are placed.
    static QString fingerprint(const std::vector<CaptureModel>& models);

    // Writes the record beside the file; failures become lfkitFail(record, reason).
    void write(const QString& lightFieldPath) const;
    // Reads the record of a file; lfkitFail(path, …) when the file is not a
    // partial light field or its record is unreadable.
    static PartialCapture read(const QString& lightFieldPath);

    // The first option in which `other` differs, as "NAME is A here, B in
    // OTHER"; empty when they agree.
    QString differenceFrom(const PartialCapture& other, const QString& otherName) const;
};
