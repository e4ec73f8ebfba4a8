#include "CurrentGLContext.h"

#include <QOpenGLContext>

const void* CurrentGLContext::id() { return QOpenGLContext::currentContext(); }

