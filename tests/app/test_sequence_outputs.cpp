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

#include <QStorageInfo>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstring>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// orbicon with stderr (and stdin and stdout) on a terminal: everything it
// printed there.
QByteArray onTerminal(const QStringList& arguments) {
    std::vector<QByteArray> texts{QByteArray(ORBICON_PATH)};
    for (const QString& a : arguments)
        texts.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return {};
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof(buffer))) > 0;)
        said.append(buffer, int(n));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    return said;
}

// Whether process `pid` has ended (gone, or a zombie waiting to be reaped).
bool ended(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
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
    // A stand-in ffmpeg, alone on PATH, that takes the frames and leaves a small
    // but whole mp4 (the boxes a finished one has); `extra` runs first.
    QProcessEnvironment standInFfmpeg(const QByteArray& extra = {}) const {
        QDir(m_dir.path()).mkpath("bin");
        const auto box = [](const char* type, const QByteArray& payload) {
            QByteArray size(4, 0);
            for (int i = 0; i < 4; ++i)
                size[i] = char((8 + payload.size()) >> (24 - 8 * i));
            return size + type + payload;
        };
        fixtures::writeTestFile(path("bin/whole.mp4"),
                                box("ftyp", QByteArray("isom\0\0\2\0isomiso2", 16)) +
                                    box("mdat", QByteArray(64, 'v')) +
                                    box("moov", box("mvhd", QByteArray(100, 0))));
        const QString script = path("bin/ffmpeg");
        fixtures::writeTestFile(script, "#!/bin/sh\n" + extra +
                                            "/bin/cat > /dev/null\nfor last; do :; done\n"
                                            "/bin/cp '" +
                                            QFile::encodeName(path("bin/whole.mp4")) +
                                            "' \"$last\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", path("bin"));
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

// A long sequence on a terminal shows how far it is and how long it has to go.
TEST_F(SequenceOutputs, ALongSequenceShowsItsProgressOnATerminal) {
    const QByteArray said = onTerminal({"--render", path("spin/%03d.png"), "--turntable", "40",
                                        "--size", "32x32", path("demo.lfs")});
    EXPECT_TRUE(said.contains("rendering %03d.png")) << said.toStdString();
    EXPECT_TRUE(said.contains("/40 frames")) << said.toStdString();
    EXPECT_TRUE(said.contains(" left")) << said.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path("spin/039.png")));
}

// Frames that the disk cannot hold, by the first one's size, are refused after
// it instead of filling the disk for hours; the first is removed again.
TEST_F(SequenceOutputs, FramesThatCannotFitTheDiskAreRefused) {
    const QString side = "--size=2048x2048";
    ASSERT_EQ(orbicon({"--render", path("first.png"), side, path("demo.lfs")}).exitCode, 0);
    const double frameBytes = double(QFileInfo(path("first.png")).size());
    const double free = double(QStorageInfo(m_dir.path()).bytesAvailable());
    ASSERT_GT(frameBytes, 0);
    const double frames = 2 * free / frameBytes;
    if (frames > 1e6) GTEST_SKIP() << "the disk holds a million frames of this size";
    // A path of that many frames at 30 a second.
    fixtures::writeTestFile(
        path("long.json"),
        QJsonDocument(QJsonArray{QJsonObject{{"time", 0}, {"camera", CameraPose().toJson()}},
                                 QJsonObject{{"time", std::ceil(frames / 30)},
                                             {"camera", CameraPose().toJson()}}})
            .toJson());
    const OrbiconRun r = orbicon(
        {"--render", path("long/%07d.png"), "--path", path("long.json"), side, path("demo.lfs")},
        QProcessEnvironment::systemEnvironment(), 60000);
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("frames need about")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("free")) << qPrintable(r.err);
    EXPECT_EQ(QDir(path("long")).entryList(QDir::Files), QStringList());
}

// What is wrong with the output is said before anything is rendered, and a
// video goes into a folder that is not there yet, as frames do.
TEST_F(SequenceOutputs, OutputsAreCheckedFirstAndFoldersMade) {
    const OrbiconRun noSuffix =
        orbicon({"--render", path("bare/%d"), "--turntable", "2", path("demo.lfs")});
    EXPECT_EQ(noSuffix.exitCode, 1);
    EXPECT_TRUE(noSuffix.err.contains("no picture type")) << qPrintable(noSuffix.err);
    EXPECT_FALSE(QFileInfo::exists(path("bare"))) << "nothing was rendered or made";

    const OrbiconRun video = orbicon({"--render", path("new/folder/spin.mp4"), "--turntable", "2",
                                      "--size", "32x32", path("demo.lfs")},
                                     standInFfmpeg());
    EXPECT_EQ(video.exitCode, 0) << qPrintable(video.err);
    EXPECT_TRUE(QFileInfo(path("new/folder/spin.mp4")).isFile());
}

// SIGTERM or SIGINT while a video is written: ffmpeg is stopped and its
// hidden temporary file removed; the program ends by the signal.
TEST_F(SequenceOutputs, ASignalDuringAVideoLeavesNeitherFfmpegNorItsFile) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        QFile::remove(path("ffmpeg.pid"));
        // Like ffmpeg, it writes its file as the frames come and takes a while to end.
        const QProcessEnvironment environment =
            standInFfmpeg("echo $$ > '" + QFile::encodeName(path("ffmpeg.pid")) +
                          "'\nfor last; do :; done\n: > \"$last\"\n/bin/cat > /dev/null\n"
                          "/bin/sleep 30\n");
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ORBICON_PATH),
                      {"--render", path("stopped.mp4"), "--turntable", "100000", "--size", "32x32",
                       path("demo.lfs")});
        ASSERT_TRUE(process.waitForStarted());
        const auto partials = [&] {
            return QDir(m_dir.path())
                .entryList({".stopped.mp4.*.partial"}, QDir::Hidden | QDir::Files);
        };
        for (int i = 0; i < 600 && (partials().isEmpty() || !QFileInfo::exists(path("ffmpeg.pid")));
             ++i)
            QThread::msleep(50);
        ASSERT_EQ(partials().size(), 1);
        QFile pidFile(path("ffmpeg.pid"));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const pid_t ffmpeg = pid_t(pidFile.readAll().trimmed().toInt());
        ASSERT_GT(ffmpeg, 0);
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(partials(), QStringList());
        bool gone = false;
        for (int i = 0; i < 100 && !(gone = ended(ffmpeg)); ++i)
            QThread::msleep(50);
        EXPECT_TRUE(gone) << "ffmpeg " << ffmpeg << " still runs";
        if (!gone) ::kill(ffmpeg, SIGKILL);
        EXPECT_FALSE(QFileInfo::exists(path("stopped.mp4")));
    }
}

} // namespace
