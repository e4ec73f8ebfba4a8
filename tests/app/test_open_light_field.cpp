// Opening files through the main window: the one-light-field document, scene
// documents, the filter that decides between them, and the boxes on failure.
#include "QPrismoWindow.h"

#include "GLTestSupport.h"
#include "MadeLightFieldTest.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int ProxyIdx = 3;

class OpenLightField : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() {
        // Tiny light fields: one image set, and three for the animation scene.
        linkForSuite("opening", {"head.low.lfs", "anim.lfs"});
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        window.resize(128, 128);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.viewer()->grabFrameBuffer(false); // the GL set-up has run
        window.setErrorReporter(
            [this](const QString& title, const QString& text) { boxes.emplace_back(title, text); });
    }
    void TearDown() override {
        if (QRenderObject* object = window.viewer()->renderObject) {
            window.viewer()->makeCurrent();
            object->release();
            window.viewer()->doneCurrent();
        }
    }

    static QString copyOf(const QString& from, const QString& to) {
        QFile::remove(path(to));
        EXPECT_TRUE(QFile::copy(path(from), path(to)));
        return path(to);
    }
    static QString write(const QString& name, const QString& text) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return file.fileName();
    }
    // The light field the viewer has loaded, or null.
    const LightField* loaded() const {
        const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
        return object && object->lightFieldData ? object->lightFieldData->lightField() : nullptr;
    }

    QPrismoWindow window;
    std::vector<std::pair<QString, QString>> boxes;
};

TEST_F(OpenLightField, SingleFileBecomesASceneNamingItsBaseNameAndDirectory) {
    window.action(ProxyIdx)->setChecked(true);
    window.animMenu()->setEnabled(true);
    ASSERT_TRUE(window.openFile(path("head.low.lfs"), QPrismoWindow::lightFieldFilter));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.viewer()->renderObjectName, QStringLiteral("head"));
    EXPECT_EQ(window.viewer()->sceneMode, 0);
    const QLightFieldRenderObject* object = window.viewer()->lightFieldObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->fileName, QStringLiteral("head.low.lfs"));
    // Resolved against the file's directory, not the working directory.
    EXPECT_EQ(object->filePath, QDir(s_dir->path()).absoluteFilePath("head.low.lfs"));
    EXPECT_NE(loaded(), nullptr);
    EXPECT_FALSE(window.animMenu()->isEnabled());
    EXPECT_FALSE(window.action(ProxyIdx)->isChecked());
    EXPECT_FALSE(object->showProxy);
}

TEST_F(OpenLightField, TheFilterNotTheSuffixDecidesHowTheFileIsRead) {
    // Any name chosen with the light field filter is a light field.
    ASSERT_TRUE(
        window.openFile(copyOf("head.low.lfs", "field.data"), QPrismoWindow::lightFieldFilter));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window.viewer()->renderObjectName, QStringLiteral("field"));

    // An .lfs chosen with the scene filter is read as XML and fails; the scene stays.
    const QString lfs = path("head.low.lfs");
    EXPECT_FALSE(window.openFile(lfs, QPrismoWindow::sceneFilter));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Read Error"));
    EXPECT_TRUE(boxes[0].second.startsWith(QStringLiteral("Parse Error in Line ")))
        << qPrintable(boxes[0].second);
    EXPECT_TRUE(boxes[0].second.endsWith(QStringLiteral("\n in file ") + lfs))
        << qPrintable(boxes[0].second);
    EXPECT_EQ(window.viewer()->renderObjectName, QStringLiteral("field"));
    EXPECT_NE(loaded(), nullptr);

    // A scene document that does not exist fails the same way.
    boxes.clear();
    EXPECT_FALSE(window.openFile(path("nothing.xml"), QPrismoWindow::sceneFilter));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Read Error"));
}

struct DocumentCase {
    const char* what;
    const char* document;
    std::vector<std::pair<QString, QString>> boxes;
    bool loads; // the light field is loaded afterwards
};

TEST_F(OpenLightField, SceneDocumentsLoadWhateverTheirRootTag) {
    const std::vector<std::pair<QString, QString>> none;
    const DocumentCase cases[] = {
        {"MultiLightField",
         R"(<MultiLightField><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></MultiLightField>)",
         none, true},
        {"lower case",
         R"(<multilightfield><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></multilightfield>)",
         none, true},
        {"upper case",
         R"(<MULTILIGHTFIELD><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></MULTILIGHTFIELD>)",
         none, true},
        {"no OpenGL section", R"(<MultiLightField><LightField name="head"/></MultiLightField>)",
         none, false},
        {"wrong root tag",
         R"(<Scene><LightField name="head"/><OpenGL><LightField name="head" file="head.low.lfs"/></OpenGL></Scene>)",
         {{"Parse Error", "Expected tag \"MultiLightField\""}},
         true},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        EXPECT_TRUE(window.openFile(write("scene.xml", QString::fromUtf8(c.document)),
                                    QPrismoWindow::sceneFilter));
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(window.viewer()->renderObjectName, QStringLiteral("head"));
        EXPECT_EQ(loaded() != nullptr, c.loads);
    }
}

TEST_F(OpenLightField, FileNamesWithMarkupCharactersOpen) {
    for (const char* name : {"a&b.lfs", "x<y>.lfs", "say \"cheese\".lfs", "it's.lfs"}) {
        SCOPED_TRACE(name);
        boxes.clear();
        EXPECT_TRUE(window.openFile(copyOf("head.low.lfs", QString::fromUtf8(name)),
                                    QPrismoWindow::lightFieldFilter));
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(window.viewer()->renderObjectName, QFileInfo(QString::fromUtf8(name)).baseName());
        EXPECT_NE(loaded(), nullptr);
    }
}

TEST_F(OpenLightField, MissingLightFieldGivesLoadErrorAndTheNextOpenWorks) {
    ASSERT_TRUE(window.openFile(path("head.low.lfs"), QPrismoWindow::lightFieldFilter));
    const QString missing = write(
        "missing.xml",
        R"(<MultiLightField mode="animation"><LightField name="gone"/><animation startFrame="0" endFrame="2"/>
                                <OpenGL><LightField name="gone" file="gone.lfs"/></OpenGL></MultiLightField>)");
    EXPECT_FALSE(window.openFile(missing, QPrismoWindow::sceneFilter));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, QStringLiteral("Load Error"));
    EXPECT_TRUE(boxes[0].second.contains(QStringLiteral("file does not exist!")))
        << qPrintable(boxes[0].second);
    EXPECT_EQ(loaded(), nullptr);
    // The view shows the clear colour (the demo's black) and nothing else.
    const QImage empty = window.viewer()->grabFrameBuffer(false);
    EXPECT_EQ(empty.pixel(empty.width() / 2, empty.height() / 2) & 0xFFFFFF, 0u);

    // An animation scene opens next, and the Anim menu follows the scene mode.
    boxes.clear();
    const QString anim = write(
        "anim-scene.xml",
        R"(<MultiLightField mode="animation"><LightField name="anim"/><animation startFrame="0" endFrame="9"/>
                                <OpenGL><LightField name="anim" file="anim.lfs"/></OpenGL></MultiLightField>)");
    window.action(ProxyIdx)->setChecked(true);
    EXPECT_TRUE(window.openFile(anim, QPrismoWindow::sceneFilter));
    EXPECT_TRUE(boxes.empty());
    ASSERT_NE(loaded(), nullptr);
    EXPECT_EQ(loaded()->imageSets.size(), 3u);
    EXPECT_TRUE(window.animMenu()->isEnabled());
    EXPECT_FALSE(window.action(ProxyIdx)->isChecked());
    EXPECT_EQ(window.viewer()->animations.value(0).endFrame, 2);
    const QImage picture = window.viewer()->grabFrameBuffer(false);
    EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF, 0u)
        << "the object in the middle";

    EXPECT_TRUE(window.openFile(path("head.low.lfs"), QPrismoWindow::lightFieldFilter));
    EXPECT_FALSE(window.animMenu()->isEnabled());
}

} // namespace
