// The application runner, run in a process of its own, and the configuration
// document read in this process.
#include "QException.h"
#include "QGLApplication.h"
#include "QOpenGLDatabase.h"
#include "QRenderTarget.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one finished probe leaves behind: its exit code and both output streams as text.
struct ProbeRun {
    // The probe's own code, or -1 when it did not exit normally.
    int exitCode;
    QString out, err;
};

// Starts the probe with the mode as its single argument and blocks until it ends, for at most 60
// seconds. An empty workingDir lets the probe inherit the directory of this test process.
ProbeRun runProbe(const QString& mode, const QString& workingDir = QString()) {
    QProcess process;
    if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(EXECUTE_PROBE), {mode});
    process.waitForFinished(60000);
    // A crash becomes -1, which cannot be mistaken for the codes 0, 1 and 7 that the tests expect.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

TEST(ApplicationRunnerTest, RunsTheEventLoopAndReturnsItsExitCode) {
    QTemporaryDir dir;
    const ProbeRun run = runProbe(QStringLiteral("run"), dir.path());
    // The probe passes 7 to exit from a timer, so getting it back shows that the loop ran and that
    // execute returned the loop's code.
    EXPECT_EQ(run.exitCode, 7) << qPrintable(run.err);
    // The count is printed while the window is being made: 1 means init had run by then, and only
    // once.
    EXPECT_TRUE(run.out.contains(QLatin1String("init calls before window: 1")))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QLatin1String("window element: Window 300")))
        << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QLatin1String("target: offscreen0 512"))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QLatin1String("window size: 300x200"))) << qPrintable(run.out);
    // Either spelling is accepted, since a temporary directory reached through a symbolic link may
    // be reported by its resolved path or by the path given.
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("working dir: %1").arg(QDir(dir.path()).canonicalPath())) ||
        run.out.contains(QStringLiteral("working dir: %1").arg(dir.path())))
        << qPrintable(run.out);
}

TEST(ApplicationRunnerTest, FailuresEndWithAMessageAndExitCodeOne) {
    const struct {
        const char* mode;
        const char* message;
    } cases[] = {{"throw-init", "init failed!"}, {"bad-config", "parse error"}};
    // The first case fails in the init callback, the second while the configuration is parsed. In
    // both the text is expected on stderr, not on stdout where the probe's reportException prints.
    for (const auto& c : cases) {
        const ProbeRun run = runProbe(QLatin1String(c.mode));
        EXPECT_EQ(run.exitCode, 1) << c.mode;
        EXPECT_TRUE(run.err.contains(QLatin1String(c.message)))
            << c.mode << ": " << qPrintable(run.err);
    }
}

TEST(ApplicationRunnerTest, ExceptionsInEventHandlersAreReportedAndTheLoopGoesOn) {
    const ProbeRun run = runProbe(QStringLiteral("throw-in-handler"));
    // The 0 comes from a timer set to fire after the throwing ones, so an exception that ended the
    // loop would show up here.
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
    for (const char* message :
         {"reported: handler failed!", "reported: std failure", "reported: plain text failure"})
        EXPECT_TRUE(run.out.contains(QLatin1String(message))) << message << "\n"
                                                              << qPrintable(run.out);
}

// Runs without the probe and uses the application object of this process, so s_pApp must be set
// before the test starts.
TEST(ApplicationConfigurationTest, ReadsWindowSizeAndRenderTargets) {
    QGLApplication::s_pApp->readConfiguration(QStringLiteral(R"(<QGLApplication>
        <Window width="640" height="480"/>
        <OpenGL><FramebufferObject name="cfg0" width="64" height="32"/><FramebufferObject name="cfg1"/></OpenGL>
      </QGLApplication>)"));
    EXPECT_EQ(QGLApplication::s_pApp->windowSize(), QSize(640, 480));
    QRenderTarget* target = QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("cfg0"));
    // Stops the test here on null, as the next lines dereference the target.
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->targetWidth, 64);
    EXPECT_EQ(target->targetHeight, 32);
    // An element without width and height still gives a target.
    EXPECT_NE(QOpenGLDatabase::database()->getRenderTarget(QStringLiteral("cfg1")), nullptr);
    // The database is shared by the whole process; clearing it keeps cfg0 and cfg1 out of later
    // tests.
    QOpenGLDatabase::database()->clear();

    // Well-formed XML, so it is the root element's name that is refused.
    EXPECT_THROW(QGLApplication::s_pApp->readConfiguration(QStringLiteral("<Other/>")), QException);
}

} // namespace
