#pragma once

#include <QDomElement>
#include <QString>

// Base of every object that the OpenGL database creates from an element of an
// `OpenGL` section. It keeps the element it was made from and its name.
class QGLObject {
public:
    explicit QGLObject(QDomElement element);
    virtual ~QGLObject();

    QGLObject(const QGLObject&) = delete;
    QGLObject& operator=(const QGLObject&) = delete;

    const QString& name() const { return m_name; }
    const QDomElement& element() const { return m_element; }

protected:
    QDomElement m_element;
    QString m_name;
};
