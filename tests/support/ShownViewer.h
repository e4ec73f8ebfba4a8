#pragma once

// A viewer widget for a test: shown at a size and exposed, and when the test
// ends its render object released with the viewer's context current.

#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"
#include "QRenderObject.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace fixtures {

// Shows a new viewer of width × height; null when it is not exposed.
inline std::unique_ptr<QPrismoWidget> showViewer(int width, int height) {
    auto viewer = std::make_unique<QPrismoWidget>(nullptr);
    viewer->resize(width, height);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get())) return nullptr;
    QCoreApplication::processEvents();
    return viewer;
}

inline void dropViewer(std::unique_ptr<QPrismoWidget>& viewer) {
    if (viewer && QPrismoWidgetProbe::renderObject(*viewer)) {
        viewer->makeCurrent();
        QPrismoWidgetProbe::renderObject(*viewer)->release();
        viewer->doneCurrent();
    }
    viewer.reset();
}

} // namespace fixtures
