// The OpenGL database: renderable types, objects built from an OpenGL section,
// lookup by name, and replacement by the next section.
#include "QOpenGLDatabase.h"
#include "QRenderObject.h"
#include "QRenderTarget.h"

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Number of CountingObject instances alive now. The tests read from it what the database has built
// and destroyed, which works only if each test starts at zero.
int g_alive = 0;

// A renderable that only counts its own lifetime. Its overrides do nothing, so these tests need no
// GL context.
class CountingObject : public QRenderObject {
public:
    explicit CountingObject(QDomElement e) : QRenderObject(std::move(e)) { ++g_alive; }
    ~CountingObject() override { --g_alive; }
    void initialize() override {}
    void release() override {}
    void render() override {}
    void render(int) override {}
};

// The factory the database calls for each Counting element. The caller takes over the new object:
// the database destroys it on the next init or on clear.
QGLObject* createCounting(QDomElement e) {
    return new CountingObject(std::move(e));
}

// Registered the way the program registers its types: during static initialisation.
const int g_registered =
    QOpenGLDatabase::database()->registerRenderable(QStringLiteral("Counting"), createCounting);

class DatabaseTest : public ::testing::Test {
protected:
    // The database outlives the fixture, so objects and targets are dropped after each test; this
    // also brings g_alive back to zero.
    void TearDown() override { db->clear(); }
    // The returned element is a handle into the document member, and a second call replaces that
    // document's content.
    QDomElement section(const QString& xml) {
        document.setContent(xml);
        return document.documentElement();
    }
    // The process-wide instance, not owned by the fixture.
    QOpenGLDatabase* db = QOpenGLDatabase::database();
    QDomDocument document;
};

TEST_F(DatabaseTest, BuildsObjectsAndHandsOnTheSectionPath) {
    ASSERT_GE(g_registered, 1);
    db->init(section(QStringLiteral(R"(<OpenGL _path="/data/scenes">
        <Counting name="a"/>
        <Counting name="b" _path="/elsewhere"/>
        <Unknown name="c"/>
        <FramebufferObject name="target" width="32" height="16"/>
      </OpenGL>)")));
    // Only the two Counting elements count: no type is registered for Unknown, which is skipped
    // without an error, and the FramebufferObject becomes a target.
    EXPECT_EQ(g_alive, 2);
    QRenderObject* a = db->getRenderObject(QStringLiteral("a"));
    QRenderObject* b = db->getRenderObject(QStringLiteral("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->name(), QStringLiteral("a"));
    // Element a has no _path of its own, so it is given the section's.
    EXPECT_EQ(a->element().attribute(QStringLiteral("_path")), QStringLiteral("/data/scenes"));
    EXPECT_EQ(b->element().attribute(QStringLiteral("_path")), QStringLiteral("/elsewhere"))
        << "an element's own path stays";
    EXPECT_EQ(db->getRenderObject(QStringLiteral("c")), nullptr);
    // Objects and targets are looked up separately: a target's name finds no render object, and
    // below, an object's name finds no target.
    EXPECT_EQ(db->getRenderObject(QStringLiteral("target")), nullptr);
    QRenderTarget* target = db->getRenderTarget(QStringLiteral("target"));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->targetWidth, 32);
    EXPECT_EQ(db->getRenderTarget(QStringLiteral("a")), nullptr);
}

TEST_F(DatabaseTest, NextSectionReplacesTheObjectsButKeepsTargets) {
    db->init(section(
        QStringLiteral(R"(<OpenGL><Counting name="old"/><FramebufferObject name="t"/></OpenGL>)")));
    ASSERT_EQ(g_alive, 1);
    db->init(section(QStringLiteral(R"(<OpenGL><Counting name="new"/></OpenGL>)")));
    // One object was alive before and one was built, so a count of 2 would mean that the old one
    // was kept.
    EXPECT_EQ(g_alive, 1) << "the previous object is destroyed";
    EXPECT_EQ(db->getRenderObject(QStringLiteral("old")), nullptr);
    EXPECT_NE(db->getRenderObject(QStringLiteral("new")), nullptr);
    // The second section does not mention t, yet the target is still found; it stays until clear.
    EXPECT_NE(db->getRenderTarget(QStringLiteral("t")), nullptr);
}

TEST_F(DatabaseTest, NamelessAndDuplicateElements) {
    db->init(section(QStringLiteral(
        R"(<OpenGL><Counting/><Counting name="x" tag="1"/><Counting name="x" tag="2"/></OpenGL>)")));
    // Of three elements one object remains: the nameless one is not kept, and the second x takes
    // the place of the first, as its tag "2" shows.
    EXPECT_EQ(g_alive, 1);
    EXPECT_EQ(db->getRenderObject(QStringLiteral("x"))->element().attribute(QStringLiteral("tag")),
              QStringLiteral("2"));
}

} // namespace
