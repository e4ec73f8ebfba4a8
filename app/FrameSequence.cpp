/*
 * Stores a run of pictures in the order they are added, either as numbered files starting at 0 or
 * as frames of one video; the output's name decides which. The constructor refuses an unusable
 * output, add() takes one frame per call, and finish() has to follow the last one, since a video
 * is completed there. The first picture file also serves to estimate whether the whole run fits
 * the disk. Errors leave as QException with the output or the file named in front.
 */
#include "FrameSequence.h"

#include "CaptureBudget.h"
#include "ExceptionMessage.h"
#include "PictureFile.h"
#include "QException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

// The constructor asks this too, so a caller that asks earlier gets the same answer without
// creating anything.
std::optional<QString> FrameSequence::problem(const QString& output) {
    if (VideoWriter::isVideoName(output)) {
        if (VideoWriter::ffmpeg().isEmpty())
            return output + QStringLiteral(": a video needs ffmpeg, which is not on PATH; write "
                                           "frames instead, for instance --render "
                                           "'frames/%03d.png'");
        return std::nullopt;
    }
    const auto notPattern = [&](const QString& why) {
        return QStringLiteral("--render ") + output + QStringLiteral(" is no frame pattern: ") +
               why;
    };
    if (const auto problem = FramePattern::problem(output)) return notPattern(*problem);
    // Known before the first frame is rendered, not after it.
    const QByteArray type =
        QFileInfo(FramePattern(output).fileName(0)).suffix().toLower().toLatin1();
    // Frame 0 stands for the whole sequence here: 'frames/%03d' names frames/000, which has no
    // suffix and is refused.
    if (type.isEmpty())
        return notPattern(QStringLiteral("its names end in no picture type such as .png or .jpg"));
    if (!QImageWriter::supportedImageFormats().contains(type))
        return notPattern(
            QStringLiteral("cannot write pictures of type '%1'").arg(QString::fromLatin1(type)));
    return std::nullopt;
}

std::optional<QString> FrameSequence::diskProblem(double firstFrameBytes, long frames,
                                                  double freeBytes, const QString& folder) {
    // Every frame is taken to be as large as the first: 300 frames after one of 2 MB need 600 MB.
    // A need that exactly equals the free space still fits.
    const double needed = firstFrameBytes * double(frames);
    if (needed <= freeBytes) return std::nullopt;
    return QStringLiteral("%1 frames need about %2 (the first took %3), but %4 has %5 free")
        .arg(frames)
        .arg(CaptureBudget::humanBytes(needed), CaptureBudget::humanBytes(firstFrameBytes), folder,
             CaptureBudget::humanBytes(freeBytes));
}

FrameSequence::FrameSequence(const QString& output, double framesPerSecond,
                             std::vector<InputFile> inputs, long frames)
    : m_output(output), m_inputs(std::move(inputs)), m_frames(frames),
      m_progress(QStringLiteral("rendering %1").arg(QFileInfo(output).fileName()), frames > 1,
                 QStringLiteral("frames")) {
    if (const auto why = problem(output)) throw QException(*why);
    if (VideoWriter::isVideoName(output)) {
        // A video is a single file, so it is compared with the inputs once, before the writer is
        // created. Picture files get their names one at a time and are compared in add().
        if (const auto refused = failureMessage([&] { refuseOutputOverInputs(output, m_inputs); }))
            throw QException(
                QStringLiteral("%1: cannot write the video: %2").arg(output, *refused));
        m_video = std::make_unique<VideoWriter>(output, framesPerSecond);
    } else {
        m_pattern.emplace(output);
    }
}

void FrameSequence::add(const QImage& frame) {
    // The index is the count before this frame, so the first file is number 0 while the progress
    // below already reports 1.
    const long index = m_count++;
    if (m_video) {
        try {
            m_video->addFrame(frame);
        } catch (const QException& e) {
            throw QException(QStringLiteral("%1: %2").arg(m_output, e.message()));
        }
        m_progress.update(m_count, m_frames);
        return;
    }
    const QString name = m_pattern->fileName(index);
    // Has to be asked before saving, because afterwards the file exists in either case.
    const bool replaced = QFileInfo::exists(name);
    const auto failure = failureMessage([&] {
        // Comes before the folder is made and the picture saved, so a refused name leaves nothing
        // behind.
        refuseOutputOverInputs(name, m_inputs);
        const QString folder = QFileInfo(name).absolutePath();
        if (!QDir().mkpath(folder))
            throw QException(QStringLiteral("cannot make the folder %1").arg(folder));
        savePicture(frame, name);
    });
    if (failure)
        throw QException(QStringLiteral("%1: cannot write the picture: %2").arg(name, *failure));
    if (index == 0) checkDisk(name, replaced);
    m_progress.update(m_count, m_frames);
}

void FrameSequence::checkDisk(const QString& firstName, bool replaced) {
    // A single picture, or a count left at 0, gives nothing to estimate; a disk whose free space
    // cannot be told does not stop the run either.
    if (m_frames <= 1) return;
    const std::optional<double> free = CaptureBudget::freeDiskBytes(firstName);
    if (!free) return;
    // The first frame is on the disk already: the others must fit what is left.
    const double bytes = double(QFileInfo(firstName).size());
    const QString folder = QDir::toNativeSeparators(QFileInfo(firstName).absolutePath());
    // With 2 MB a frame, 300 frames and 500 MB left, the other 299 need 598 MB and do not fit. The
    // message below adds the first frame to both sides, 600 MB against 502 MB, so it finds the
    // same shortage but speaks of the whole run.
    if (!diskProblem(bytes, m_frames - 1, *free, folder)) return;
    // A file that was there before has already been overwritten; removing it would leave the user
    // with neither picture.
    if (!replaced) QFile::remove(firstName);
    throw QException(QStringLiteral("%1: not rendered: %2")
                         .arg(m_output, *diskProblem(bytes, m_frames, *free + bytes, folder)));
}

void FrameSequence::finish() {
    m_progress.finish();
    // Picture files are complete after each add(), so only a video has something left to close.
    if (!m_video) return;
    try {
        m_video->finish();
    } catch (const QException& e) {
        throw QException(QStringLiteral("%1: %2").arg(m_output, e.message()));
    }
}
