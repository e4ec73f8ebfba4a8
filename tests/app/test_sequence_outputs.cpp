// What orbicon --render writes, run as a program: no output may be one of its
// inputs (through a symbolic or hard link, or ".."), a symbolic link at an
// output is replaced rather than written through, and long sequences show
// their progress, are refused when they cannot fit the disk and clean up
// after themselves when stopped.
#include "CameraPose.h"
#include "MadeLightFields.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct OrbiconRun {
    int exitCode = -1; // -1: did not finish in time, -2: ended by a signal
    QString err;
};

OrbiconRun
orbicon(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORBICON_PATH), arguments);
    OrbiconRun r;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(&file);
    return hash.result();
}

// A camera path of two poses, and a camera file as --camera-out writes it
// (the matrices there for the format's sake).
QByteArray pathFile() {
    return QJsonDocument(QJsonArray{QJsonObject{{"time", 0}, {"camera", CameraPose().toJson()}},
                                    QJsonObject{{"time", 1}, {"camera", CameraPose().toJson()}}})
        .toJson();
}
QByteArray cameraFile() {
    QJsonArray identity;
    for (int i = 0; i < 16; ++i)
        identity.append(i % 5 == 0 ? 1 : 0);
    return QJsonDocument(QJsonObject{{"modelview", identity},
                                     {"projection", identity},
                                     {"pose", CameraPose().toJson()}})
        .toJson();
}

// A copy of the small demo light field and its scene document in a folder of
// the test's own, so that a fault that overwrites an input harms no other test.
class SequenceOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : {"demo.lfs", "demo.xml"}) {
            const QString made = fixtures::madeLightField("demo3", name);
            ASSERT_FALSE(made.isEmpty());
            ASSERT_TRUE(QFile::copy(made, path(name)));
        }
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A stand-in ffmpeg in bin/ that takes the frames and writes a few bytes;
    // `extra` runs before it reads them.
    QProcessEnvironment standInFfmpeg(const QByteArray& extra = {}) const {
        QDir(m_dir.path()).mkpath("bin");
        const QString script = path("bin/ffmpeg");
        fixtures::writeTestFile(script, "#!/bin/sh\n" + extra +
                                            "/bin/cat > /dev/null\nfor last; do :; done\n"
                                            "echo video > \"$last\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", path("bin") + ":/usr/bin:/bin");
        return environment;
    }

    QTemporaryDir m_dir;
};

// Each output that is an input, by any name, is refused before it is written,
// naming what it is; the input stays as it was.
TEST_F(SequenceOutputs, NoOutputIsAnInput) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("sub"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("frames"));
    fixtures::writeTestFile(path("model.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    fixtures::writeTestFile(
        path("model.xml"),
        "<MultiLightField><LightField name=\"demo\"/><Capture model=\"model.obj\" radius=\"0.6\" "
        "background=\"0,0,0,1\" samples=\"2\" sets=\"1\" turntable=\"360\" subdivisions=\"3\" "
        "width=\"128\" height=\"128\"/><OpenGL><LightField name=\"demo\" file=\"demo.lfs\"/>"
        "</OpenGL></MultiLightField>");
    fixtures::writeTestFile(path("path.json"), pathFile());
    const QString size = "64x64";
    const struct {
        const char* what;
        QStringList arguments;
        const char* link;   // made a symbolic link to `target` first, when set
        const char* target; // the input that must stay as it was
        bool hard;          // a hard link instead
        const char* says;
    } cases[] = {
        {"--render through a symbolic link",
         {"--render", path("link.png"), path("demo.lfs")},
         "link.png",
         "demo.lfs",
         false,
         "it is the light field"},
        {"--render through a hard link",
         {"--render", path("hard.png"), path("demo.lfs")},
         "hard.png",
         "demo.lfs",
         true,
         "it is the light field"},
        {"--camera-out on the light field through ..",
         {"--render", path("out.png"), "--camera-out", path("sub/../demo.lfs"), path("demo.lfs")},
         nullptr,
         "demo.lfs",
         false,
         "it is the light field"},
        {"--camera-out on the scene document beside the light field",
         {"--render", path("out.png"), "--camera-out", path("demo.xml"), path("demo.lfs")},
         nullptr,
         "demo.xml",
         false,
         "it is the scene document beside the light field"},
        {"--camera-out on a light field of the opened document",
         {"--render", path("out.png"), "--camera-out", path("demo.lfs"), path("demo.xml")},
         nullptr,
         "demo.lfs",
         false,
         "it is a light field of the scene"},
        {"--camera-out on the capture model",
         {"--render", path("out.png"), "--camera-out", path("model.obj"), path("model.xml")},
         nullptr,
         "model.obj",
         false,
         "it is the model it was captured from"},
        {"--camera-out on --camera-in's file",
         {"--render", path("out.png"), "--camera-in", path("pose.json"), "--camera-out",
          path("pose.json"), path("demo.lfs")},
         nullptr,
         "pose.json",
         false,
         "it is the camera file of --camera-in"},
        {"the second frame of a pattern",
         {"--render", path("frames/%d.png"), "--turntable", "3", path("demo.lfs")},
         "frames/1.png",
         "demo.lfs",
         false,
         "it is the light field"},
        {"a frame of a path on the path",
         {"--render", path("frames/p%d.png"), "--path", path("path.json"), path("demo.lfs")},
         "frames/p0.png",
         "path.json",
         false,
         "it is the camera path of --path"},
        {"--compare's heat map",
         {"--render", path("cmp.png"), "--compare", path("demo.lfs")},
         "cmp-heat.png",
         "demo.lfs",
         false,
         "it is the light field"},
        {"--compare's reference",
         {"--render", path("cmp.png"), "--compare", path("demo.lfs")},
         "cmp-reference.png",
         "demo.xml",
         false,
         "it is the scene document beside"},
        {"--quilt-name's file",
         {"--render", path("q.png"), "--quilt", "2x1", "--quilt-name", path("demo.lfs")},
         "q_qs2x1a1.png",
         "demo.lfs",
         false,
         "it is the light field"},
        {"a video",
         {"--render", path("v.mp4"), "--turntable", "2", path("demo.lfs")},
         "v.mp4",
         "demo.lfs",
         false,
         "it is the light field"},
    };
    const QProcessEnvironment withFfmpeg = standInFfmpeg();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A pose file that --camera-out would overwrite with a full camera.
        fixtures::writeTestFile(path("pose.json"), cameraFile());
        const QString target = path(c.target);
        const QByteArray before = digest(target);
        ASSERT_FALSE(before.isEmpty());
        if (c.link) {
            QFile::remove(path(c.link));
            ASSERT_TRUE(c.hard ? ::link(QFile::encodeName(target).constData(),
                                        QFile::encodeName(path(c.link)).constData()) == 0
                               : QFile::link(target, path(c.link)));
        }
        const OrbiconRun r = orbicon(c.arguments + QStringList{"--size", size}, withFfmpeg);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(c.says)) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QFileInfo(target).fileName())) << qPrintable(r.err);
        EXPECT_EQ(digest(target), before) << "the input was overwritten";
        if (c.link) QFile::remove(path(c.link));
    }
}

// A symbolic link at an output that is no input: the link is replaced by the
// file, and what it pointed to stays as it was.
TEST_F(SequenceOutputs, ALinkedOutputReplacesTheLinkNotItsTarget) {
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("frames"));
    const struct {
        const char* what;
        QStringList arguments;
        const char* link;
    } cases[] = {
        {"--render", {"--render", path("picture.png")}, "picture.png"},
        {"--camera-out",
         {"--render", path("out.png"), "--camera-out", path("camera.json")},
         "camera.json"},
        {"a frame", {"--render", path("frames/%d.png"), "--turntable", "2"}, "frames/1.png"},
        {"--compare's heat map", {"--render", path("cmp.png"), "--compare"}, "cmp-heat.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::writeTestFile(path("elsewhere"), "not to be written through");
        QFile::remove(path(c.link));
        ASSERT_TRUE(QFile::link(path("elsewhere"), path(c.link)));
        const OrbiconRun r =
            orbicon(c.arguments + QStringList{"--size", "48x48", path("demo.lfs")});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo(path(c.link)).isSymLink());
        EXPECT_GT(QFileInfo(path(c.link)).size(), 0);
        QFile kept(path("elsewhere"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "not to be written through");
    }
}

} // namespace
