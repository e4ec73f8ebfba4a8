#pragma once

#include <QDomElement>
#include <QString>

class QWidget;

// What main() hands to the application runner.

// The application configuration: the 512 × 512 window and the four offscreen
// render targets "offscreen0" … "offscreen3" used by layered rendering.
extern const QString appConfigXml;

// Registers the shader programs' texts with the shader registry by name.
void registerShaderPrograms();

// The main-window factory: a QPrismoWindow owned by the caller.
QWidget* createMainWindow(QWidget* parent, QDomElement* config);
