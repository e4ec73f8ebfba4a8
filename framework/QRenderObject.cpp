/*
 * Passes the element on; drawing and GL resources are left to subclasses.
 */
#include "QRenderObject.h"

#include <utility>

QRenderObject::QRenderObject(QDomElement element) : QGLObject(std::move(element)) {}

QRenderObject::~QRenderObject() = default;
