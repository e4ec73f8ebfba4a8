#pragma once

#include <QString>

// The OpenGL driver's own description of a context.
struct GLDriverStrings {
    QString vendor, renderer, version;
};

// The strings of the current OpenGL context; all empty when none is current.
GLDriverStrings currentGLDriverStrings();

// What a bug report needs, one item a line: Orbicon's version, Qt's at build and
// at run time with its platform, the OpenGL driver, the compiler, the build type
// and the system.
QString aboutDetails(const GLDriverStrings& gl);
