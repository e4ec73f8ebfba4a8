#include "QLightFieldData.h"

#include "CameraUploadQueue.h"
#include "QException.h"
#include "RegularFileOpen.h"
#include "SafeFileWrite.h"

#include <QFile>
#include <QFileInfo>

QLightFieldData::QLightFieldData(QString fileName, LightFieldStream::Progress progress)
    : QObject(nullptr), m_progress(std::move(progress)) {
    load(std::move(fileName));
}

QLightFieldData::~QLightFieldData() = default;

void QLightFieldData::load(QString fileName) {
    if (!QFileInfo::exists(fileName)) throw QException(QStringLiteral("file does not exist!"));
    QFile file;
    // Only a regular file: a FIFO would block here, a folder is no light field.
    if (const auto refused = openRegularFile(file, fileName))
        throw QException(refused->kind == FileRefusal::Kind::NotRegular
                             ? QStringLiteral("%1: not a regular file").arg(fileName)
                             : QStringLiteral("unable to open file reading! Permission denied!"));
    // Each set's textures are named once its header is read; its cameras are
    // read from the file into a few reused batches and made ready for upload
    // on worker threads, and uploaded here: no pixel arrays are kept. The
    // progress is the uploads': going through the file's records takes no time.
    // The light field is declared before the queue, so that a failed load stops
    // the queue's work on its sets before they are released.
    std::unique_ptr<LightField> lightField;
    CameraUploadQueue queue(file.handle(), file.size(), m_progress);
    LightField::ReadOptions options;
    options.setStarted = [&queue](LightFieldImageSet& set) { queue.setStarted(set); };
    options.cameraPlaced = [&queue](LightFieldImageSet& set, uint32_t camera, int64_t colorAt,
                                    int64_t depthAt) {
        queue.placed(set, camera, colorAt, depthAt);
    };
    options.failed = [&queue] { queue.abandon(); };
    lightField = std::make_unique<LightField>(file, options);
    queue.finish();
    m_lightField = std::move(lightField);
}

void QLightFieldData::save(QString fileName) {
    // Written to a temporary file that replaces the target only when complete, so
    // a failed save (a loaded light field has given its pixels to the textures)
    // leaves an existing file as it was.
    if (!m_lightField) throw QException(QStringLiteral("Write error!"));
    writeFileSafely(fileName, [this](QIODevice& file) { m_lightField->write(file); });
}

GLuint QLightFieldData::textureOf(unsigned image, int set, bool depth) const {
    if (!m_lightField || set < 0 || set >= m_lightField->imageSets.size()) return 0;
    const LightFieldImageSet* s = m_lightField->imageSets.at(set);
    const TextureNames& names = depth ? s->depthTextures : s->colorTextures;
    if (!names || image >= s->imageCount || image >= names.size()) return 0;
    return names[image];
}

void QLightFieldData::bindColorTexture(unsigned image, int set) {
    glBindTexture(GL_TEXTURE_2D, textureOf(image, set, false));
}

void QLightFieldData::bindDepthTexture(unsigned image, int set) {
    glBindTexture(GL_TEXTURE_2D, textureOf(image, set, true));
}
