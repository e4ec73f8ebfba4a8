// Entry point of the GL test executables: the framework's application object (so
// exceptions in event handlers are reported as in the program) with the OpenGL
// set-up of the viewer, then GoogleTest.
#include "QGLApplication.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does it before running them) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QGLApplication::prepareOpenGL();
    QGLApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
