/*
 * Turns an OpenGL section into named objects: init() walks its child elements, makes render
 * targets itself and hands other known tags to the factory registered for them. Factories, objects
 * and targets sit in separate maps, so an object and a target may share a name. The maps own the
 * objects and targets, so a pointer from a getter dies when its entry is replaced or cleared.
 */
#include "QOpenGLDatabase.h"

#include "QRenderObject.h"
#include "QRenderTarget.h"

#include <QtGlobal>

QOpenGLDatabase::QOpenGLDatabase() = default;
QOpenGLDatabase::~QOpenGLDatabase() = default;

QOpenGLDatabase* QOpenGLDatabase::database() {
    // Constructed on first use, so registration from static initialisers in any
    // translation unit finds it ready.
    static QOpenGLDatabase instance;
    return &instance;
}

int QOpenGLDatabase::registerRenderable(const QString& name, Factory factory) {
    // A second registration under the same name replaces the factory and leaves the count
    // unchanged.
    m_factories[name] = factory;
    return int(m_factories.size());
}

bool QOpenGLDatabase::isRenderable(const QString& tagName) const {
    return m_factories.count(tagName) != 0;
}

void QOpenGLDatabase::init(QDomElement openGL, bool keepObjects) {
    if (!keepObjects) m_objects.clear();
    const QString sectionPath = openGL.attribute(QStringLiteral("_path"));
    for (QDomElement e = openGL.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // QDomElement is a handle, so this writes into the caller's document; it happens before
        // the element is passed on, so the constructors can already read the path.
        if (!sectionPath.isNull() && !e.hasAttribute(QStringLiteral("_path")))
            e.setAttribute(QStringLiteral("_path"), sectionPath);
        const QString name = e.attribute(QStringLiteral("name"));
        const QString tag = e.tagName();
        if (tag == QLatin1String("FramebufferObject")) {
            if (name.isEmpty()) {
                qWarning("OpenGL section: FramebufferObject without a name is ignored");
                continue;
            }
            // If the constructor throws, an earlier target of this name stays, since the right
            // side is evaluated first.
            m_targets[name] = std::make_unique<QRenderTarget>(e);
            continue;
        }
        const auto factory = m_factories.find(tag);
        if (factory == m_factories.end()) {
            qWarning("OpenGL section: unknown element <%s> is ignored", qPrintable(tag));
            continue;
        }
        if (name.isEmpty()) {
            qWarning("OpenGL section: <%s> without a name is ignored", qPrintable(tag));
            continue;
        }
        if (m_objects.count(name))
            qWarning("OpenGL section: a second object named \"%s\" replaces the first",
                     qPrintable(name));
        m_objects[name] = std::unique_ptr<QGLObject>(factory->second(e));
    }
}

QRenderObject* QOpenGLDatabase::getRenderObject(const QString& name) const {
    const auto it = m_objects.find(name);
    // Also null when the entry exists but is not a QRenderObject.
    return it == m_objects.end() ? nullptr : dynamic_cast<QRenderObject*>(it->second.get());
}

QRenderTarget* QOpenGLDatabase::getRenderTarget(const QString& name) const {
    const auto it = m_targets.find(name);
    return it == m_targets.end() ? nullptr : it->second.get();
}

void QOpenGLDatabase::releaseGL() {
    for (auto& [name, object] : m_objects) {
        if (auto* renderObject = dynamic_cast<QRenderObject*>(object.get()))
            renderObject->release();
    }
    for (auto& [name, target] : m_targets)
        target->release();
}

void QOpenGLDatabase::releaseTargetsOf(const void* context) {
    for (auto& [name, target] : m_targets)
        if (target->context() == context) target->release();
}

void QOpenGLDatabase::clear() {
    m_objects.clear();
    // Target destructors call release(), so the context that made them must be current for their
    // GL objects to be deleted.
    m_targets.clear();
}
