#pragma once

#include "LightFieldStream.h"
#include "QRenderObject.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QGLObject;
class QLightFieldData;
class QPrismo;

// One light field of a scene: resolves its file from its `LightField` element,
// loads it on initialize() and draws it through the ray-casting renderer.
class QLightFieldRenderObject : public QRenderObject {
public:
    explicit QLightFieldRenderObject(QDomElement element);
    ~QLightFieldRenderObject() override;

    void initialize() override;
    void release() override;
    void render() override { render(0); }
    void render(int level) override;
    // Level of detail from the projected size of the light field's unit cube.
    virtual int chooseLevel();
    // The level last handed to the renderer; −1 before the first draw.
    int levelDrawn() const { return m_levelDrawn; }
    // How the renderer draws a level ("one draw" or "per-triangle lists", with
    // the reason); empty before initialize().
    QString drawPath(int level) const;

    QString fileName;
    QString filePath;
    QLightFieldData* lightFieldData = nullptr; // owned
    QList<QPrismo*> renderers;                 // owned
    QPrismo* renderer = nullptr;               // the last of renderers

    // Told how far a load has got (bytes read of the file's size), for a progress display.
    static LightFieldStream::Progress loadProgress;

    // While the light field loads, render() draws the finest level at or below
    // the one asked for whose cameras are all in their textures (and nothing
    // before the coarsest level's are); `levelArrived` hears, on the GL thread
    // within initialize(), of each level that becomes drawable so.
    std::function<void()> levelArrived;
    // The level `levelArrived` was last told of (−1 before the first).
    int levelToldOf() const { return m_loadedLevel; }
    // The finest level up to `level` drawable now for image set `set`; −1 for none.
    int loadedLevel(int level, int set) const;
    // Whether the coarsest level needs only cameras early in the file, so that
    // a picture shows long before the load is done.
    bool coarseCamerasFirst() const;

private:
    void readElement(const QDomElement& element);
    void recordsRead(QLightFieldData& data);
    void camerasArrived(const QLightFieldData& data);
    int m_levelDrawn = -1;
    std::vector<uint32_t> m_levelCameras; // each level's: 1 + its highest camera index
    int m_loadedLevel = -1;               // the finest drawable one last told of
};

// The factory registered for the renderable type "LightField".
QGLObject* createLightFieldRenderObject(QDomElement element);
