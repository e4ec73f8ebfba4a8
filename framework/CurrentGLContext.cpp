#include "CurrentGLContext.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Once the application object is gone (objects destroyed at exit) there is no context.
const void* CurrentGLContext::id() {
    return QCoreApplication::instance() ? QOpenGLContext::currentContext() : nullptr;
}
