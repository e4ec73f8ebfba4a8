/*
 * Loads GLEW's entry points and refuses a driver that lacks the features checked here.
 */
#include "GlewEntryPoints.h"

#include "QException.h"

#include <GL/glew.h>

#include <QString>

void resolveGlewEntryPoints() {
    // Set only after every check has passed, so after a call that threw, the next one tries again.
    static bool done = false;
    if (done) return;
    // Makes GLEW look up entry points even where the extension string does not list them.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    if (result != GLEW_OK)
        throw QException(QStringLiteral("OpenGL extensions cannot be loaded: %1")
                             .arg(QString::fromLatin1(
                                 reinterpret_cast<const char*>(glewGetErrorString(result)))));
    glGetError(); // glewInit may leave GL_INVALID_ENUM behind
    if (!GLEW_VERSION_2_1 || !GLEW_ARB_framebuffer_object)
        throw QException(
            QStringLiteral("OpenGL 2.1 with framebuffer objects is needed, the driver offers %1!")
                .arg(QString::fromLatin1(reinterpret_cast<const char*>(glGetString(GL_VERSION)))));
    done = true;
}
