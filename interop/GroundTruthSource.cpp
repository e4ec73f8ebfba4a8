/*
 * Finds the capture record that belongs to a light field, loads the scene it describes and traces
 * that scene at a given view, either to a picture or to a distance for each pixel. The constructor
 * does the loading and throws when the record or the model is not there, so the tracing methods
 * can rely on both. Each tracing method checks the image set first and then takes that set's
 * turntable angle from the record. Distances are computed by worker threads that take rows from a
 * shared counter.
 */
#include "GroundTruthSource.h"

#include "PinholeCamera.h"
#include "QException.h"
#include "SceneDocumentParse.h"
#include "Turntable.h"
#include "WorkerThreads.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {
// Whether the document's OpenGL section draws `file` (canonical path), its
// light fields resolved against the document's folder as the viewer does for
// documents that lfkit writes.
bool documentDraws(const QDomDocument& document, const QString& documentFolder,
                   const QString& file) {
    const QDomElement openGL =
        document.documentElement().firstChildElement(QStringLiteral("OpenGL"));
    for (QDomElement e = openGL.firstChildElement(QStringLiteral("LightField")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("LightField"))) {
        QDir base(documentFolder);
        if (e.hasAttribute(QStringLiteral("path")))
            base = QDir(base.absoluteFilePath(e.attribute(QStringLiteral("path"))));
        const QString drawn = base.absoluteFilePath(e.attribute(QStringLiteral("file")));
        // Canonical paths make two spellings of one file compare equal. The path is empty for a
        // file that does not exist, so such an entry cannot match an existing light field.
        if (QFileInfo(drawn).canonicalFilePath() == file) return true;
    }
    return false;
}
} // namespace

std::optional<GroundTruthSource::Found>
GroundTruthSource::findRecord(const QString& lightFieldPath) {
    const QFileInfo info(lightFieldPath);
    if (!info.isFile()) return std::nullopt;
    const bool isDocument = info.suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
    // completeBaseName drops the last suffix alone: "a.b.lfs" leads to "a.b.xml" in the same
    // folder.
    const QString documentPath =
        isDocument ? info.absoluteFilePath()
                   : info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
    if (!QFileInfo(documentPath).isFile()) return std::nullopt;
    QDomDocument document;
    if (SceneDocumentParse::readFile(documentPath, &document).failed()) return std::nullopt;
    const QString folder = QFileInfo(documentPath).absolutePath();
    // A document that merely shares the light field's name may describe another file, so its
    // record counts only if it draws this one. A document given directly needs no such test.
    if (!isDocument && !documentDraws(document, folder, info.canonicalFilePath()))
        return std::nullopt;
    const auto record = CaptureRecord::read(document.documentElement());
    if (!record) return std::nullopt;
    return Found{*record, folder};
}

GroundTruthSource::GroundTruthSource(const QString& lightFieldPath) : m_path(lightFieldPath) {
    const auto found = findRecord(lightFieldPath);
    if (!found)
        throw QException(
            QStringLiteral("%1: no capture record (the scene document lfkit make writes beside "
                           "the light field): the ground truth needs a light field made by "
                           "lfkit make")
                .arg(QDir::toNativeSeparators(lightFieldPath)));
    m_found = *found;
    const QString model = m_found.record.modelPath(m_found.documentFolder);
    // A demo record has no model file to look for; the scene then gets an empty path below.
    if (!m_found.record.demo && !QFileInfo(model).isFile())
        throw QException(QStringLiteral("%1: the model that the light field was made from is "
                                        "not there")
                             .arg(QDir::toNativeSeparators(model)));
    try {
        m_scene = std::make_unique<ReferenceScene>(m_found.record.demo ? QString() : model,
                                                   m_found.record.radius);
    } catch (const QException& e) {
        throw QException(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(model), e.message()));
    }
}

GroundTruthSource::~GroundTruthSource() = default;

QRgb GroundTruthSource::background() const {
    const auto level = [this](int k) {
        // Clamping comes before rounding so that the level fits a byte: 0.5 gives 127.5 and so
        // 128, and 1.2 gives 255.
        return int(
            std::lround(std::clamp(m_found.record.background[size_t(k)], 0.0f, 1.0f) * 255.0f));
    };
    return qRgb(level(0), level(1), level(2));
}

void GroundTruthSource::checkSet(int imageSet) const {
    // A record with a set count of 0 still has set 0, which is why the count is raised to at least
    // 1 here and in the message.
    if (imageSet < 0 || imageSet >= std::max(1, m_found.record.sets))
        throw QException(QStringLiteral("%1: image set %2: the light field has sets 0 … %3")
                             .arg(QDir::toNativeSeparators(m_path))
                             .arg(imageSet)
                             .arg(std::max(1, m_found.record.sets) - 1));
}

QImage GroundTruthSource::trace(const CameraView& view, int imageSet,
                                ReferenceRenderer::Progress* progress,
                                std::optional<QRgb> over) const {
    checkSet(imageSet);
    std::array<float, 4> background = m_found.record.background;
    // The replacement colour is scaled back from bytes to 0 … 1 and made fully opaque.
    if (over)
        background = {float(qRed(*over)) / 255.0f, float(qGreen(*over)) / 255.0f,
                      float(qBlue(*over)) / 255.0f, 1.0f};
    return ReferenceRenderer(m_scene->tracer())
        .render(view, background, m_found.record.turnDegrees(imageSet),
                ReferenceRenderer::kTruthSamples, progress);
}

std::vector<float> GroundTruthSource::traceRange(const CameraView& view, int imageSet) const {
    checkSet(imageSet);
    if (view.width < 1 || view.height < 1 || view.width > ReferenceRenderer::kMaxSize ||
        view.height > ReferenceRenderer::kMaxSize)
        throw QException(QStringLiteral("the picture size %1x%2 is not between 1x1 and %3x%3")
                             .arg(view.width)
                             .arg(view.height)
                             .arg(ReferenceRenderer::kMaxSize));
    const PinholeCamera camera = pinholeOfView(view);
    const Turntable turn(m_found.record.turnDegrees(imageSet));
    // The rays share one eye, so it is brought into the model's frame once, by the same turn as
    // the directions.
    const Vec3 origin = turn.toModel(Vec3(camera.position));
    std::vector<float> range(size_t(view.width) * size_t(view.height), 0.0f);
    std::atomic<int> nextRow{0};
    auto worker = [&]() {
        // The atomic increment hands each row to one worker, so no two threads write the same
        // element of the result and it needs no lock.
        for (int row; (row = nextRow++) < view.height;) {
            for (int x = 0; x < view.width; ++x) {
                // The ray goes through the pixel's centre, with y up and the view along −z. With
                // cx = 2 and fx = 2, column 0 gives x = (0.5 − 2) / 2 = −0.75.
                const std::array<double, 3> local{(x + 0.5 - camera.cx) / camera.fx,
                                                  -(row + 0.5 - camera.cy) / camera.fy, -1.0};
                const std::array<double, 3> world = camera.toWorldPoint(local);
                // The unit length makes the hit's tfar a distance in the light field's units, not
                // a multiple of the vector's length.
                const Vec3 direction =
                    turn.toModel(Vec3(world) - Vec3(camera.position)).normalized();
                RTCRayHit ray;
                RayTracer::setRay(ray, origin, direction, std::numeric_limits<float>::infinity());
                m_scene->tracer().intersect(ray);
                if (ray.hit.geomID != RTC_INVALID_GEOMETRY_ID)
                    range[size_t(row) * size_t(view.width) + size_t(x)] = ray.ray.tfar;
            }
        }
    };
    // hardware_concurrency may return 0, so at least one worker is asked for; more workers than
    // rows would find nothing to do.
    const int threadCount =
        std::max(1, std::min(int(std::thread::hardware_concurrency()), view.height));
    std::vector<std::thread> threads = startWorkers(threadCount, worker);
    // The workers write into range and read this function's locals by reference, so they must end
    // before it returns.
    for (std::thread& t : threads)
        t.join();
    return range;
}
