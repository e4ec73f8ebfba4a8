/*
 * Stores the element, then reads the name from the stored one, as the parameter has been moved
 * from.
 */
#include "QGLObject.h"

#include <utility>

QGLObject::QGLObject(QDomElement element)
    : m_element(std::move(element)), m_name(m_element.attribute(QStringLiteral("name"))) {}

QGLObject::~QGLObject() = default;
