#pragma once

#include "FramePattern.h"
#include "SafeFileWrite.h"
#include "TerminalProgress.h"
#include "VideoWriter.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QImage;

// Where the pictures of a turntable or a camera path go: numbered picture
// files after a FramePattern, or one video through ffmpeg when the name ends
// in .mp4, .webm or .mkv.
class FrameSequence {
public:
    // Why `output` cannot take a sequence (a bad pattern, a picture type that
    // cannot be written, a video without ffmpeg); none when it can.
    static std::optional<QString> problem(const QString& output);

    // Why `frames` pictures of `firstFrameBytes` each would not fit the
    // `freeBytes` the disk of `folder` has left (both figures); none when they fit.
    static std::optional<QString> diskProblem(double firstFrameBytes, long frames, double freeBytes,
                                              const QString& folder);

    // Throws QException as problem() says, or when the video is one of
    // `inputs`. `frames` is how many will come, for the progress on a terminal
    // and the check of the disk after the first picture file.
    FrameSequence(const QString& output, double framesPerSecond, std::vector<InputFile> inputs = {},
                  long frames = 0);
    // Each picture is written safely and is none of the inputs; throws
    // QException naming the file. After the first picture file, throws when
    // all of them would not fit the disk (the first removed again unless it
    // replaced one).
    void add(const QImage& frame);
    // Ends a video; throws QException when it could not be written.
    void finish();

private:
    void checkDisk(const QString& firstName, bool replaced);

    QString m_output;
    std::vector<InputFile> m_inputs;
    long m_frames;
    std::optional<FramePattern> m_pattern;
    std::unique_ptr<VideoWriter> m_video;
    long m_count = 0;
    TerminalProgress m_progress;
};
