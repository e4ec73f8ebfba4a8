#pragma once

#include "LightFieldStream.h"
#include "QRenderObject.h"

#include <QList>
#include <QString>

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

private:
    void readElement(const QDomElement& element);
    int m_levelDrawn = -1;
};

// The factory registered for the renderable type "LightField".
QGLObject* createLightFieldRenderObject(QDomElement element);
