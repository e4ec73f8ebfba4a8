// The model a scene document's capture record names is outside input: it is
// handed to the model reader only when it is a regular file with a model
// suffix, of the recorded size and geometry. /etc/passwd, /proc/self/environ, a
// FIFO or a folder are refused naming what they are, and nothing is traced.
#include "CaptureSource.h"
#include "QException.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A tetrahedron, and the same file with one corner moved (same size).
const QByteArray kTetrahedron = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
const QByteArray kMoved = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 2\n"
                          "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

// The error loadScene() throws, or nothing when it loaded the model.
std::optional<QString> loadError(const CaptureSource& source) {
    try {
        source.loadScene();
    } catch (const QException& e) {
        return e.message();
    }
    return std::nullopt;
}

CaptureSource sourceOf(const QString& model, const QString& folder, qint64 bytes = -1,
                       const QString& geometry = QString()) {
    CaptureSource source;
    source.record.model = model;
    source.record.modelBytes = bytes;
    source.record.modelGeometry = geometry;
    source.documentFolder = folder;
    return source;
}

TEST(CaptureSource, OnlyTheRecordedModelFileIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    fixtures::writeTestFile(dir.filePath("tetra.obj"), kTetrahedron);
    fixtures::makeFifo(dir.filePath("fifo.obj"));
    ASSERT_TRUE(QDir(folder).mkdir("folder.obj"));
    fixtures::writeTestFile(dir.filePath("notes.txt"), kTetrahedron);
    ASSERT_TRUE(QFile::link(dir.filePath("notes.txt"), dir.filePath("link.obj")));
    ASSERT_TRUE(QFile::link("/etc/passwd", dir.filePath("passwd.obj")));

    // An old record (no size, no fingerprint) of a model file still traces.
    const CaptureSource old = sourceOf("tetra.obj", folder);
    EXPECT_FALSE(loadError(old).has_value()) << qPrintable(loadError(old).value_or(""));
    const QString geometry = old.loadScene()->geometryFingerprint();
    ASSERT_EQ(geometry.size(), 64);
    const CaptureSource recorded = sourceOf("tetra.obj", folder, kTetrahedron.size(), geometry);
    EXPECT_FALSE(loadError(recorded).has_value()) << qPrintable(loadError(recorded).value_or(""));

    const struct {
        const char* what;
        CaptureSource source;
        const char* inMessage;
    } cases[] = {
        {"/etc/passwd", sourceOf("/etc/passwd", folder), "has no suffix of a model format"},
        {"/proc/self/environ", sourceOf("/proc/self/environ", folder),
         "has no suffix of a model format"},
        {"a link named .obj to /etc/passwd", sourceOf("passwd.obj", folder),
         "has no suffix of a model format"},
        {"a link named .obj to a .txt", sourceOf("link.obj", folder),
         "has no suffix of a model format"},
        {"a FIFO", sourceOf("fifo.obj", folder), "is not a regular file"},
        {"a folder", sourceOf("folder.obj", folder), "is a folder, not a model"},
        {"missing", sourceOf("gone.obj", folder), "is not there"},
        {"another size", sourceOf("tetra.obj", folder, kTetrahedron.size() + 1, geometry),
         "bytes, not the"},
        {"another geometry", sourceOf("tetra.obj", folder, kTetrahedron.size(), QString(64, 'a')),
         "has changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = loadError(c.source);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(c.inMessage)) << qPrintable(*error);
        EXPECT_TRUE(error->contains("nothing is traced")) << qPrintable(*error);
    }

    // The same file with a corner moved: the size agrees, the geometry does not.
    fixtures::writeTestFile(dir.filePath("tetra.obj"), kMoved);
    const auto moved = loadError(recorded);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(moved->contains("has changed")) << qPrintable(*moved);
}

TEST(CaptureSource, AnUnusableRecordTracesNothing) {
    CaptureSource source;
    source.record.demo = true;
    source.record.problem = "the capture record <Capture> cannot be used: samples=\"-7\" …";
    const auto error = loadError(source);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("samples=\"-7\"")) << qPrintable(*error);
}

} // namespace
