#pragma once

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QSize>
#include <QString>

// The application object and runner. execute() builds the application from the
// configuration document (window size, render targets) and the shader-init
// document, creates the main window through a factory and runs the event loop.
// Exceptions that escape an event handler are caught here and shown to the user
// in a warning box; the application keeps running.
class QGLApplication : public QApplication {
    Q_OBJECT
public:
    using MainWidgetFactory = QWidget* (*)(QWidget* parent, QDomElement* config);
    using ApplicationFactory = QGLApplication* (*)(int& argc, char** argv);
    using InitFunction = void (*)();
    using ExitFunction = void (*)();

    QGLApplication(int& argc, char** argv);
    ~QGLApplication() override;

    // Returns the exit code; an exception that escapes it is printed to stderr and
    // gives exit code 1. A null application factory uses QGLApplication itself.
    static int execute(int& argc, char** argv, MainWidgetFactory mainWidgetFactory,
                       ApplicationFactory applicationFactory, InitFunction initFunction,
                       QString appConfig, QString shaderInit, ExitFunction exitFunction);

    // The surface format and context sharing every GL widget needs; call before
    // the application object is made.
    static void prepareOpenGL();

    static QGLApplication* s_pApp;

    // The process's current directory when the application started.
    QDir workingDir() const { return m_workingDir; }

    // Reads a `QGLApplication` document: the `Window` size and the `OpenGL`
    // section (render targets). Throws QException when it is not well-formed.
    void readConfiguration(const QString& xml);
    QSize windowSize() const { return m_windowSize; }
    QDomElement windowElement() const { return m_windowElement; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an exception's message in a modal warning box titled "Error" (on
    // stderr while a box is already open, or without a GUI).
    virtual void reportException(const QString& message);
    int reportedExceptionCount() const { return m_reportedExceptions; }

private:
    QDir m_workingDir;
    QDomDocument m_configuration;
    QDomElement m_windowElement;
    QSize m_windowSize{512, 512};
    bool m_reporting = false;
    int m_reportedExceptions = 0;
};
