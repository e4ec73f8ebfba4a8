/*
 * Runs the application from start to exit and keeps exceptions out of Qt's event loop. execute()
 * sets the GL defaults, makes the application object, reads the two configuration documents,
 * builds the main widget and enters the event loop; after a normal end or an exception it tears
 * down in the same fixed order. During the loop, events pass through notify(), which turns an
 * exception into a report and lets the loop go on.
 */
#include "QGLApplication.h"

#include "ExceptionMessage.h"
#include "GLContextGuard.h"
#include "QException.h"
#include "QOpenGLDatabase.h"
#include "ZymCg.h"

#include <QMessageBox>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include <cstdio>
#include <exception>
#include <optional>

QGLApplication* QGLApplication::s_pApp = nullptr;

QGLApplication::QGLApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_workingDir(QDir::current()) {
    s_pApp = this;
}

QGLApplication::~QGLApplication() {
    // Another instance may have taken the pointer over since, so it is cleared only if it still
    // refers to this one.
    if (s_pApp == this) s_pApp = nullptr;
}

void QGLApplication::prepareOpenGL() {
    // GLEW resolves its entry points through GLX; keep Qt's xcb platform on GLX.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    // Textures, display lists and programs are made once and used by every view.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void QGLApplication::readConfiguration(const QString& xml) {
    QString message;
    int line = 0, column = 0;
    if (!m_configuration.setContent(xml, false, &message, &line, &column))
        throw QException(
            QStringLiteral("application configuration: parse error in line %1, col %2: %3")
                .arg(line)
                .arg(column)
                .arg(message));
    const QDomElement root = m_configuration.documentElement();
    if (root.tagName() != QLatin1String("QGLApplication"))
        throw QException(
            QStringLiteral(
                "application configuration: root element is <%1>, expected <QGLApplication>!")
                .arg(root.tagName()));
    m_windowElement = root.firstChildElement(QStringLiteral("Window"));
    if (!m_windowElement.isNull()) {
        // A missing or malformed number reads as 0, and the size changes only when both are
        // positive: width 800 without a height leaves the default 512 x 512.
        const int w = m_windowElement.attribute(QStringLiteral("width")).toInt();
        const int h = m_windowElement.attribute(QStringLiteral("height")).toInt();
        if (w > 0 && h > 0) m_windowSize = QSize(w, h);
    }
    const QDomElement openGL = root.firstChildElement(QStringLiteral("OpenGL"));
    if (!openGL.isNull()) QOpenGLDatabase::database()->init(openGL, true);
}

bool QGLApplication::notify(QObject* receiver, QEvent* event) {
    // Qt cannot carry exceptions through its event loop; report them here.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(currentExceptionMessage());
    }
    return false;
}

void QGLApplication::reportException(const QString& message) {
    ++m_reportedExceptions;
    // The box below runs its own event loop, so a handler can throw and arrive here again while it
    // is open; that message goes to stderr instead. Both cases are counted.
    if (m_reporting) {
        std::fprintf(stderr, "Error: %s\n", qPrintable(message));
        return;
    }
    m_reporting = true;
    QMessageBox::warning(activeWindow(), QStringLiteral("Error"), message);
    m_reporting = false;
}

namespace {

int reportFatal(const QString& message) {
    std::fprintf(stderr, "%s: error: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message));
    return 1;
}

// Frees what the database holds while a GL context of the application is current.
void releaseDatabase(QWidget* mainWidget) {
    QOpenGLWidget* glWidget = mainWidget ? mainWidget->findChild<QOpenGLWidget*>() : nullptr;
    if (!glWidget && mainWidget) glWidget = qobject_cast<QOpenGLWidget*>(mainWidget);
    // Optional because there may be no GL widget; declared outside the if so that the guard lives
    // until clear() has returned.
    std::optional<GLContextGuard> current;
    if (glWidget) current.emplace(glWidget);
    QOpenGLDatabase::database()->clear();
}

} // namespace

int QGLApplication::execute(int& argc, char** argv, MainWidgetFactory mainWidgetFactory,
                            ApplicationFactory applicationFactory, InitFunction initFunction,
                            QString appConfig, QString shaderInit, ExitFunction exitFunction) {
    prepareOpenGL();
    QGLApplication* app =
        applicationFactory ? applicationFactory(argc, argv) : new QGLApplication(argc, argv);
    QWidget* mainWidget = nullptr;
    int exitCode = 1;
    try {
        app->readConfiguration(appConfig);
        ZymCg::instance()->readShaderInit(shaderInit);
        if (initFunction) initFunction();
        if (!mainWidgetFactory) throw QException(QStringLiteral("no main window factory!"));
        // This local lives until exec() has returned but is gone when the main widget is deleted,
        // so a widget that needs the element in its destructor must copy it rather than keep the
        // pointer.
        QDomElement windowElement = app->windowElement();
        mainWidget = mainWidgetFactory(nullptr, &windowElement);
        mainWidget->resize(app->windowSize());
        mainWidget->show();
        exitCode = exec();
    } catch (...) {
        exitCode = reportFatal(currentExceptionMessage());
    }
    // The order matters: GL objects go while the widget's context still exists, then the widget;
    // the exit function runs with the application object still alive, and that goes last because
    // widgets must not outlive it. mainWidget is null when start-up failed before the factory
    // returned, which both steps accept.
    releaseDatabase(mainWidget);
    delete mainWidget;
    if (exitFunction) exitFunction();
    delete app;
    return exitCode;
}
