/*
 * Builds the plain text of a bug report from build macros, Qt's run-time answers and the OpenGL
 * driver's strings. It works in two steps: currentGLDriverStrings() reads the driver while a
 * context is current, and aboutDetails() formats the strings it is handed, so it makes no OpenGL
 * calls and can run when no context is current.
 */
#include "AboutDetails.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QStringList>
#include <QSysInfo>

#ifndef ORBICON_BUILD_TYPE
#define ORBICON_BUILD_TYPE ""
#endif

namespace {

// Clang defines __GNUC__ as well, so it has to be tested first; in the other order a Clang build
// would name itself GCC.
QString compiler() {
#if defined(__clang__)
    return QStringLiteral("Clang %1.%2.%3")
        .arg(__clang_major__)
        .arg(__clang_minor__)
        .arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3")
        .arg(__GNUC__)
        .arg(__GNUC_MINOR__)
        .arg(__GNUC_PATCHLEVEL__);
#else
    return QStringLiteral("unknown");
#endif
}

QString glString(QOpenGLFunctions* gl, GLenum name) {
    // glGetString answers null on an error, which becomes an empty string here.
    const GLubyte* text = gl->glGetString(name);
    return text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
}

} // namespace

GLDriverStrings currentGLDriverStrings() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return {};
    QOpenGLFunctions* gl = context->functions();
    return {glString(gl, GL_VENDOR), glString(gl, GL_RENDERER), glString(gl, GL_VERSION)};
}

QString aboutDetails(const GLDriverStrings& gl) {
    const auto orNone = [](const QString& s) {
        return s.isEmpty() ? QStringLiteral("(no OpenGL context)") : s;
    };
    const QString platform =
        qApp ? QGuiApplication::platformName() : QStringLiteral("no application");
    const QString buildType = QStringLiteral(ORBICON_BUILD_TYPE);
    // The Qt line passes its three values to one arg() call, which replaces all markers at once,
    // so a percent sign inside a value is not taken for a marker.
    const QStringList lines = {
        QStringLiteral("Orbicon %1").arg(QStringLiteral(ORBICON_VERSION)),
        QStringLiteral("Qt %1 at run time, built with %2, platform %3")
            .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR), platform),
        QStringLiteral("OpenGL vendor: %1").arg(orNone(gl.vendor)),
        QStringLiteral("OpenGL renderer: %1").arg(orNone(gl.renderer)),
        QStringLiteral("OpenGL version: %1").arg(orNone(gl.version)),
        QStringLiteral("Compiler: %1").arg(compiler()),
        QStringLiteral("Build type: %1")
            .arg(buildType.isEmpty() ? QStringLiteral("none") : buildType),
        QStringLiteral("System: %1, %2")
            .arg(QSysInfo::prettyProductName(), QSysInfo::currentCpuArchitecture()),
    };
    return lines.join(QLatin1Char('\n'));
}
