#pragma once

// The viewer widget of a benchmark: shown at size x size, its GL set up.

#include "QPrismoWidget.h"

#include <QTest>

#include <cstdio>

namespace benchviewer {

// False, with a message naming `bench`, when the widget cannot be shown.
inline bool show(QPrismoWidget& viewer, int size, const char* bench) {
    viewer.resize(size, size);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(&viewer)) {
        std::fprintf(stderr, "%s: the viewer is not shown (is there an X display?)\n", bench);
        return false;
    }
    viewer.grabFrameBuffer(); // the context and GLEW
    return true;
}

} // namespace benchviewer
