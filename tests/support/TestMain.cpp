// Test entry point shared by every test executable: the framework's application
// object (so exceptions in event handlers are reported as in the program) with the
// OpenGL set-up of the viewer, then GoogleTest.
#include "QGLApplication.h"

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) return RUN_ALL_TESTS();
    QGLApplication::prepareOpenGL();
    QGLApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
