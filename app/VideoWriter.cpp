#include "VideoWriter.h"

#include "QException.h"
#include "VideoWriterCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The video being written, for a SIGTERM or SIGINT that ends the program
// midway: ffmpeg is not left running, nor the hidden temporary file behind.
volatile sig_atomic_t s_ffmpegPid = 0;
char s_partialName[PATH_MAX + 1] = {};

void onTerminate(int signal) {
    if (s_ffmpegPid > 0) kill(pid_t(s_ffmpegPid), SIGKILL);
    if (s_partialName[0]) unlink(s_partialName);
    // Ended by the signal, as without the handler.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void cleanUpOnTerminate(qint64 ffmpegPid, const QString& partialName) {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        for (const int signal : {SIGTERM, SIGINT})
            sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)installed;
    s_ffmpegPid = 0;
    const QByteArray name = QFile::encodeName(partialName);
    std::memset(s_partialName, 0, sizeof(s_partialName));
    if (size_t(name.size()) < sizeof(s_partialName))
        std::memcpy(s_partialName, name.constData(), size_t(name.size()));
    s_ffmpegPid = sig_atomic_t(ffmpegPid);
}

void nothingToCleanUp() {
    s_ffmpegPid = 0;
    s_partialName[0] = '\0';
}

// ffmpeg's container for each suffix, named, since the temporary file has none.
QString containerFor(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("mp4")) return QStringLiteral("mp4");
    if (suffix == QLatin1String("webm")) return QStringLiteral("webm");
    if (suffix == QLatin1String("mkv")) return QStringLiteral("matroska");
    return QString();
}
} // namespace

bool VideoWriter::isVideoName(const QString& fileName) {
    return !containerFor(fileName).isEmpty();
}

QString VideoWriter::ffmpeg() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString VideoWriter::ffprobe(const QString& ffmpeg) {
    // The one installed with that ffmpeg, else any on PATH.
    const QString beside = QStandardPaths::findExecutable(QStringLiteral("ffprobe"),
                                                          {QFileInfo(ffmpeg).absolutePath()});
    return beside.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ffprobe")) : beside;
}

VideoWriter::VideoWriter(const QString& fileName, double framesPerSecond)
    : m_fileName(fileName), m_framesPerSecond(framesPerSecond) {
    const QFileInfo info(fileName);
    m_temporaryName = info.absoluteDir().filePath(
        QStringLiteral(".%1.%2.partial")
            .arg(info.fileName(), QString::number(QCoreApplication::applicationPid())));
}

VideoWriter::~VideoWriter() {
    nothingToCleanUp();
    if (m_ffmpeg) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished();
        QFile::remove(m_temporaryName);
    }
}

void VideoWriter::fail(const QString& what) {
    nothingToCleanUp();
    QString said;
    if (m_ffmpeg) {
        m_ffmpeg->kill();
        m_ffmpeg->waitForFinished();
        said = QString::fromLocal8Bit(m_ffmpeg->readAllStandardError()).trimmed();
        m_ffmpeg.reset();
    }
    QFile::remove(m_temporaryName);
    throw QException(said.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, said));
}

void VideoWriter::start(int width, int height) {
    const QString program = ffmpeg();
    m_ffmpegPath = program;
    if (program.isEmpty())
        throw QException(QStringLiteral("ffmpeg is not on PATH; write frames instead, "
                                        "for instance --render 'frames/%03d.png'"));
    m_width = width;
    m_height = height;
    // As frame patterns do, the folder is made.
    const QString folder = QFileInfo(m_temporaryName).absolutePath();
    if (!QDir().mkpath(folder))
        throw QException(QStringLiteral("cannot make the folder %1").arg(folder));
    // Arguments as a list, no shell: the names are taken as they are.
    QStringList arguments{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"),        QStringLiteral("-y"),
        QStringLiteral("-f"),           QStringLiteral("rawvideo"),
        QStringLiteral("-pix_fmt"),     QStringLiteral("rgb24"),
        QStringLiteral("-s"),           QStringLiteral("%1x%2").arg(width).arg(height),
        QStringLiteral("-r"),           QString::number(m_framesPerSecond, 'g', 10),
        QStringLiteral("-i"),           QStringLiteral("-")};
    // Players want 4:2:0 colour, which needs even sides.
    arguments << QStringLiteral("-vf") << QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2")
              << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-f")
              << containerFor(m_fileName) << m_temporaryName;
    m_ffmpeg = std::make_unique<QProcess>();
    m_ffmpeg->setStandardOutputFile(QProcess::nullDevice());
    m_ffmpeg->start(program, arguments);
    if (!m_ffmpeg->waitForStarted()) fail(QStringLiteral("ffmpeg did not start"));
    cleanUpOnTerminate(m_ffmpeg->processId(), m_temporaryName);
}

void VideoWriter::addFrame(const QImage& frame) {
    if (!m_ffmpeg) start(frame.width(), frame.height());
    if (frame.width() != m_width || frame.height() != m_height)
        fail(QStringLiteral("a frame of %1x%2 in a video of %3x%4")
                 .arg(frame.width())
                 .arg(frame.height())
                 .arg(m_width)
                 .arg(m_height));
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB888);
    const qint64 row = qint64(rgb.width()) * 3;
    for (int y = 0; y < rgb.height(); ++y)
        if (m_ffmpeg->write(reinterpret_cast<const char*>(rgb.constScanLine(y)), row) != row)
            fail(QStringLiteral("ffmpeg stopped taking frames"));
    // Kept short: at most about one frame waits in the pipe.
    while (m_ffmpeg->bytesToWrite() > 0)
        if (!m_ffmpeg->waitForBytesWritten(60000))
            fail(QStringLiteral("ffmpeg stopped taking frames"));
}

void VideoWriter::finish() {
    if (!m_ffmpeg) throw QException(QStringLiteral("no frames for the video"));
    m_ffmpeg->closeWriteChannel();
    // ffmpeg ends by itself now; its file is removed or renamed before this returns.
    struct Finished {
        ~Finished() { nothingToCleanUp(); }
    } finished;
    if (!m_ffmpeg->waitForFinished(-1) || m_ffmpeg->exitStatus() != QProcess::NormalExit ||
        m_ffmpeg->exitCode() != 0)
        fail(QStringLiteral("ffmpeg failed"));
    s_ffmpegPid = 0; // ended, and its number may be another process's soon
    // At -loglevel error, anything ffmpeg says is an error, even when it exits 0
    // (as 5.1 does after "Error writing trailer …: No space left on device").
    const QString said = QString::fromLocal8Bit(m_ffmpeg->readAllStandardError()).trimmed();
    m_ffmpeg.reset();
    const auto refuse = [&](const QString& why) {
        QFile::remove(m_temporaryName);
        throw QException(
            QStringLiteral("%1; the video is not written and nothing is replaced").arg(why));
    };
    if (!said.isEmpty()) refuse(QStringLiteral("ffmpeg reported an error: ") + said);
    if (auto problem = video_check::unfinishedVideo(m_temporaryName, containerFor(m_fileName)))
        refuse(QStringLiteral("the video ffmpeg wrote is incomplete: ") + *problem);
    const QString probe = ffprobe(m_ffmpegPath);
    if (!probe.isEmpty())
        if (auto problem = video_check::probeProblem(probe, m_temporaryName))
            refuse(QStringLiteral("the video ffmpeg wrote is unreadable: ") + *problem);
    // rename() replaces an existing video in one step.
    if (std::rename(QFile::encodeName(m_temporaryName).constData(),
                    QFile::encodeName(m_fileName).constData()) != 0) {
        QFile::remove(m_temporaryName);
        throw QException(QStringLiteral("cannot put the video in place"));
    }
}
