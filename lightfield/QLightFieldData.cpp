#include "QLightFieldData.h"

#include "CameraUploadQueue.h"
#include "LoadTimeline.h"
#include "QException.h"
#include "RegularFileOpen.h"
#include "SafeFileWrite.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

QLightFieldData::QLightFieldData(QString fileName, LightFieldStream::Progress progress,
                                 Arrival arrival)
    : QObject(nullptr), m_progress(std::move(progress)), m_arrival(std::move(arrival)) {
    load(std::move(fileName));
}

QLightFieldData::~QLightFieldData() = default;

void QLightFieldData::load(QString fileName) {
    LoadTimeline::note("load-start");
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
    // Once the records are read the light field is shown to the caller while the
    // rest of its cameras go up, so that the levels whose cameras are in can be
    // drawn. The light field is released after the queue has stopped its work.
    CameraUploadQueue queue(file.handle(), file.size(), m_progress);
    m_camerasIn.clear();
    m_loading = true;
    queue.setUploaded([this](const LightFieldImageSet& set, uint32_t camerasIn) {
        m_camerasIn[&set] = camerasIn;
        if (m_arrival && m_lightField) m_arrival(*this);
    });
    LightField::ReadOptions options;
    options.setStarted = [&queue](LightFieldImageSet& set) { queue.setStarted(set); };
    options.cameraPlaced = [&queue](LightFieldImageSet& set, uint32_t camera, int64_t colorAt,
                                    int64_t depthAt) {
        queue.placed(set, camera, colorAt, depthAt);
    };
    options.failed = [&queue] { queue.abandon(); };
    try {
        m_lightField = std::make_unique<LightField>(file, options);
        LoadTimeline::note("records-read");
        if (m_arrival) m_arrival(*this);
        queue.finish();
    } catch (...) {
        queue.abandon();
        m_lightField.reset();
        m_loading = false;
        m_camerasIn.clear();
        throw;
    }
    m_loading = false;
    m_camerasIn.clear();
    LoadTimeline::note("load-end", file.size());
}

uint32_t QLightFieldData::camerasLoaded(int set) const {
    if (!m_lightField || set < 0 || set >= m_lightField->imageSets.size()) return 0;
    const LightFieldImageSet* s = m_lightField->imageSets.at(set);
    if (!m_loading) return s->imageCount;
    const auto found = m_camerasIn.find(s);
    return found == m_camerasIn.end() ? 0 : std::min(found->second, s->imageCount);
}

bool QLightFieldData::allCamerasLoaded() const {
    if (!m_lightField) return false;
    for (int set = 0; set < m_lightField->imageSets.size(); ++set)
        if (camerasLoaded(set) < m_lightField->imageSets.at(set)->imageCount) return false;
    return true;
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
