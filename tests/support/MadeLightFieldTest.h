#pragma once

// A test suite over light fields that CTest fixtures made: the suite links them
// into one temporary directory, and every test starts with the shader programs
// and the light field renderable registered, as the program registers them.

#include "MadeLightFields.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "RenderFixtures.h"

#include <QDomElement>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace fixtures {

class MadeLightFieldTest : public ::testing::Test {
protected:
    // For the suite's SetUpTestSuite: links the files of fixture `name` into a
    // new temporary directory.
    static void linkForSuite(const char* name, std::initializer_list<const char*> files) {
        s_dir = std::make_unique<QTemporaryDir>();
        s_madeFiles = linkMadeLightFields(name, files, s_dir->path());
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // A suite's SetUp calls this first, in ASSERT_NO_FATAL_FAILURE.
    void SetUp() override {
        ASSERT_TRUE(s_madeFiles);
        renderfixtures::registerPrograms();
        QOpenGLDatabase::database()->registerRenderable(QStringLiteral("LightField"),
                                                        createLightFieldRenderObject);
    }

    static QString path(const QString& name) { return s_dir->filePath(name); }
    // Makes the light field files that scene document `root` names relative to
    // the suite's directory.
    static void placeInSuiteDir(QDomElement root) {
        root.setAttribute(QStringLiteral("_path"), s_dir->path());
        root.firstChildElement(QStringLiteral("OpenGL"))
            .setAttribute(QStringLiteral("_path"), s_dir->path());
    }

    inline static std::unique_ptr<QTemporaryDir> s_dir;
    inline static bool s_madeFiles = false;
};

} // namespace fixtures
