#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class ExportFolder;
class LightField;

// A static folder that any web server can host: the viewer page (index.html,
// its scripts and style, copied from `viewerFolder`) and the light field it
// opens, lightfield.lfs. Asked for nothing, the light field is the input file
// byte for byte; asked to make it smaller it is written anew from one image
// set: images downsampled to a longest side (colour averaged, depth the nearest
// over each new texel, as the depth pyramids bound it), colour as DXT1 blocks
// (half a byte a pixel; the file format has no JPEG or WebP code, and the page
// reads the format only), depth as bytes.
namespace WebExport {

struct Settings {
    QString inputPath; // the light field file, copied when nothing is changed
    uint32_t set = 0;  // the image set the page shows
    uint32_t size = 0; // longest image side; 0 keeps the sizes
    bool dxt1 = false;
    bool byteDepth = false;
    std::function<void(int64_t done, int64_t total)> progress;

    bool changesImages() const { return set != 0 || size != 0 || dxt1 || byteDepth; }
};

struct Summary {
    uint64_t folderBytes = 0;
    uint64_t lightFieldBytes = 0;
    uint32_t width = 0, height = 0, depthWidth = 0, depthHeight = 0;
};

// The page's files under `viewerFolder` (index.html, style.css, js/*.js), relative
// to it; throws QException when index.html is not there.
QStringList viewerFiles(const QString& viewerFolder);

// Writes the page and the light field into `folder` (not committed). Throws
// QException with the cause.
Summary write(const LightField& lightField, const Settings& settings, const QString& viewerFolder,
              ExportFolder& folder);

} // namespace WebExport
