#include "FrameSequence.h"

#include "ExceptionMessage.h"
#include "PictureFile.h"
#include "QException.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

std::optional<QString> FrameSequence::problem(const QString& output) {
    if (VideoWriter::isVideoName(output)) {
        if (VideoWriter::ffmpeg().isEmpty())
            return output + QStringLiteral(": a video needs ffmpeg, which is not on PATH; write "
                                           "frames instead, for instance --render "
                                           "'frames/%03d.png'");
        return std::nullopt;
    }
    if (const auto problem = FramePattern::problem(output))
        return QStringLiteral("--render ") + output + QStringLiteral(" is no frame pattern: ") +
               *problem;
    return std::nullopt;
}

FrameSequence::FrameSequence(const QString& output, double framesPerSecond) : m_output(output) {
    if (const auto why = problem(output)) throw QException(*why);
    if (VideoWriter::isVideoName(output))
        m_video = std::make_unique<VideoWriter>(output, framesPerSecond);
    else
        m_pattern.emplace(output);
}

void FrameSequence::add(const QImage& frame) {
    const long index = m_count++;
    if (m_video) {
        try {
            m_video->addFrame(frame);
        } catch (const QException& e) {
            throw QException(QStringLiteral("%1: %2").arg(m_output, e.message()));
        }
        return;
    }
    const QString name = m_pattern->fileName(index);
    const auto failure = failureMessage([&] {
        const QString folder = QFileInfo(name).absolutePath();
        if (!QDir().mkpath(folder))
            throw QException(QStringLiteral("cannot make the folder %1").arg(folder));
        savePicture(frame, name);
    });
    if (failure)
        throw QException(QStringLiteral("%1: cannot write the picture: %2").arg(name, *failure));
}

void FrameSequence::finish() {
    if (!m_video) return;
    try {
        m_video->finish();
    } catch (const QException& e) {
        throw QException(QStringLiteral("%1: %2").arg(m_output, e.message()));
    }
}
