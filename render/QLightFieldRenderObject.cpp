#include "QLightFieldRenderObject.h"

#include "CMatrix.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "QPRM_SphereHemisphere_Raycast.h"

#include <GL/glew.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

LightFieldStream::Progress QLightFieldRenderObject::loadProgress;

QLightFieldRenderObject::QLightFieldRenderObject(QDomElement element) : QRenderObject(element) {
    readElement(element);
}

QLightFieldRenderObject::~QLightFieldRenderObject() {
    release();
}

void QLightFieldRenderObject::readElement(const QDomElement& element) {
    if (element.isNull()) return;
    if (element.tagName().toLower() != QLatin1String("lightfield"))
        throw QException(QStringLiteral("parse error!"));
    if (!element.hasAttribute(QStringLiteral("file")))
        throw QException(QStringLiteral("missing file name!"));
    fileName = element.attribute(QStringLiteral("file"));
    if (element.hasAttribute(QStringLiteral("_path")))
        fileName = QDir(element.attribute(QStringLiteral("_path"))).absoluteFilePath(fileName);
    QDir base;
    if (element.hasAttribute(QStringLiteral("path"))) {
        base = QDir(element.attribute(QStringLiteral("path")));
    } else {
        base = QDir(QCoreApplication::applicationDirPath());
        base.cdUp();
        base.cdUp();
    }
    filePath = base.absoluteFilePath(fileName);
    fileName = QFileInfo(filePath).fileName();
}

void QLightFieldRenderObject::initialize() {
    if (lightFieldData) {
        // Loaded before: another renderer for it, as each initialize() makes one.
        if (lightFieldData->lightField()->parameterization.type != 1)
            throw QException(QStringLiteral("no suitable light field renderer available"));
        renderers.append(new QPRM_SphereHemisphere_Raycast(lightFieldData));
        renderer = renderers.last();
        return;
    }
    if (filePath.isNull()) throw QException(QStringLiteral("missing file name!"));
    // The data object is taken and the renderer made as soon as the records
    // are read, so that paints during the rest of the load draw what is in.
    m_loadedLevel = -1;
    try {
        lightFieldData = new QLightFieldData(filePath, loadProgress, [this](QLightFieldData& data) {
            if (!lightFieldData) recordsRead(data);
            camerasArrived(data);
        });
    } catch (...) {
        // The data object is gone with its constructor; so go its renderers.
        lightFieldData = nullptr;
        qDeleteAll(renderers);
        renderers.clear();
        renderer = nullptr;
        throw;
    }
    if (!renderer) throw QException(QStringLiteral("no suitable light field renderer available"));
    camerasArrived(*lightFieldData);
}

void QLightFieldRenderObject::recordsRead(QLightFieldData& data) {
    const LightField& lf = *data.lightField();
    lightFieldData = &data;
    m_levelCameras.clear();
    for (const auto& lod : lf.parameterization.lods) {
        uint32_t cameras = 0;
        for (const uint32_t t : lod->validTriangles)
            for (int corner = 0; corner < 3; ++corner)
                cameras = std::max(cameras, uint32_t(lod->indices[3 * size_t(t) + corner]) + 1);
        m_levelCameras.push_back(cameras);
    }
    // Other parameterizations have no renderer: initialize() says so once loaded.
    if (lf.parameterization.type != 1) return;
    renderers.append(new QPRM_SphereHemisphere_Raycast(lightFieldData));
    renderer = renderers.last();
}

void QLightFieldRenderObject::camerasArrived(const QLightFieldData& data) {
    if (!levelArrived || !renderer) return;
    const int level = loadedLevel(int(m_levelCameras.size()) - 1, renderer->imageSet);
    if (level > m_loadedLevel || !data.loading()) {
        // The last batch is in: the end of the load, moments later, tells of
        // the finest level, which would otherwise be drawn twice in a row.
        if (data.loading() && data.allCamerasLoaded()) return;
        m_loadedLevel = data.loading() ? level : int(m_levelCameras.size());
        levelArrived();
    }
}

int QLightFieldRenderObject::loadedLevel(int level, int set) const {
    if (!lightFieldData) return -1;
    level = std::min(level, int(m_levelCameras.size()) - 1);
    if (!lightFieldData->loading()) return level;
    const uint32_t in = lightFieldData->camerasLoaded(set);
    for (; level >= 0; --level)
        if (m_levelCameras[size_t(level)] <= in) return level;
    return -1;
}

bool QLightFieldRenderObject::coarseCamerasFirst() const {
    const LightField* lf = lightFieldData ? lightFieldData->lightField() : nullptr;
    if (!lf || m_levelCameras.empty()) return false;
    // "Early": the coarsest level needs at most a quarter of the cameras.
    return uint64_t(m_levelCameras.front()) * 4 <= lf->parameterization.cameras.size();
}

void QLightFieldRenderObject::release() {
    // The renderers' display lists use the data's textures: both go together.
    delete lightFieldData;
    lightFieldData = nullptr;
    qDeleteAll(renderers);
    renderers.clear();
    renderer = nullptr;
}

void QLightFieldRenderObject::render(int level) {
    if (!renderer || !lightFieldData) return;
    if (level < 0) level = chooseLevel();
    if (level > 4) level = 4;
    if (lightFieldData->loading()) {
        level = loadedLevel(level, renderer->imageSet);
        if (level < 0) { // not even the coarsest level's cameras are in
            m_levelDrawn = -1;
            return;
        }
    }
    m_levelDrawn = level;
    renderer->render(level);
    if (showProxy) renderer->drawProxy(level);
}

int QLightFieldRenderObject::chooseLevel() {
    const LightField* lf = lightFieldData ? lightFieldData->lightField() : nullptr;
    const int n = lf ? lf->parameterization.lodCount : 0;
    if (n <= 1) return 0;
    const float f = 1.0f / float(n);
    double mv[16], pr[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    const CMatrix translation(1, 0, 0, mv[12], 0, 1, 0, mv[13], 0, 0, 1, mv[14], 0, 0, 0, 1);
    const CMatrix projection = CMatrix::fromColumnMajor(pr);
    CVector q = projection * (translation * CVector(1, 1, 1, 1));
    q /= q[3];
    float p = float(q[0]);
    if (p < float(q[1])) p = float(q[1]);
    if (p < float(q[2])) p = float(q[2]);
    const float d = p * p;
    for (int level = 4; level >= 1; --level)
        if (d < 1.0f - float(level) * f) return level;
    return 0;
}

QGLObject* createLightFieldRenderObject(QDomElement element) {
    return new QLightFieldRenderObject(element);
}

QString QLightFieldRenderObject::drawPath(int level) const {
    const auto* raycaster = dynamic_cast<const QPRM_SphereHemisphere_Raycast*>(renderer);
    return raycaster ? raycaster->drawPath(level) : QString();
}
