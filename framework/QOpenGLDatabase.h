#pragma once

#include <QDomElement>
#include <QString>

#include <map>
#include <memory>

class QGLObject;
class QRenderObject;
class QRenderTarget;

// The process-wide database of renderable types, render objects and render
// targets. Renderable types register a factory (usually while static objects are
// initialised); init() builds objects from an `OpenGL` section.
class QOpenGLDatabase {
public:
    using Factory = QGLObject* (*)(QDomElement);

    // The singleton; safe to call during static initialisation.
    static QOpenGLDatabase* database();

    // Returns the number of registered types.
    int registerRenderable(const QString& name, Factory factory);
    bool isRenderable(const QString& tagName) const;

    // Creates one object per child element whose tag is a registered renderable,
    // kept under its `name`; `FramebufferObject` children become render targets
    // (replacing targets of the same name). Elements without `_path` get the
    // section's. The render objects of the previous init() are destroyed first,
    // unless `keepObjects` (the application configuration adds its targets so,
    // leaving a scene's objects alone).
    void init(QDomElement openGL, bool keepObjects = false);

    QRenderObject* getRenderObject(const QString& name) const;
    QRenderTarget* getRenderTarget(const QString& name) const;

    // Frees every GL object held by render objects and targets; the context that
    // made them must be current. The definitions stay and can be initialised again.
    void releaseGL();
    // Frees the GL objects of the render targets that were initialised in that
    // context (a QOpenGLContext) (their framebuffers exist only there).
    void releaseTargetsOf(const void* context);
    // Destroys all render objects and targets (not the registered types).
    void clear();

private:
    QOpenGLDatabase();
    ~QOpenGLDatabase();

    std::map<QString, Factory> m_factories;
    std::map<QString, std::unique_ptr<QGLObject>> m_objects;
    std::map<QString, std::unique_ptr<QRenderTarget>> m_targets;
};
