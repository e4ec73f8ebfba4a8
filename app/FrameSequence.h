#pragma once

#include "FramePattern.h"
#include "VideoWriter.h"

#include <QString>

#include <memory>
#include <optional>

class QImage;

// Where the pictures of a turntable or a camera path go: numbered picture
// files after a FramePattern, or one video through ffmpeg when the name ends
// in .mp4, .webm or .mkv.
class FrameSequence {
public:
    // Why `output` cannot take a sequence (a bad pattern, a video without
    // ffmpeg); none when it can.
    static std::optional<QString> problem(const QString& output);

    // Throws QException as problem() says.
    FrameSequence(const QString& output, double framesPerSecond);
    // Each picture is written safely; throws QException naming the file.
    void add(const QImage& frame);
    // Ends a video; throws QException when it could not be written.
    void finish();

private:
    QString m_output;
    std::optional<FramePattern> m_pattern;
    std::unique_ptr<VideoWriter> m_video;
    long m_count = 0;
};
