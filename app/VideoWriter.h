#pragma once

#include <QProcess>
#include <QString>

#include <memory>

class QImage;

// A video written by ffmpeg from frames piped to it as raw RGB. The file
// appears under its name only when ffmpeg has finished it: until then it is a
// temporary file beside it, removed should anything fail.
class VideoWriter {
public:
    // Whether `fileName` asks for a video (.mp4, .webm or .mkv), by its suffix.
    static bool isVideoName(const QString& fileName);
    // ffmpeg on PATH, or an empty string.
    static QString ffmpeg();
    // ffprobe beside `ffmpeg`, else on PATH, else an empty string.
    static QString ffprobe(const QString& ffmpeg);

    VideoWriter(const QString& fileName, double framesPerSecond);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Every frame has the first one's size. Throws QException when ffmpeg
    // cannot start or stops taking frames.
    void addFrame(const QImage& frame);
    // Waits for ffmpeg and puts the video in place once it is complete (ffmpeg
    // reported no error, the file's structure is whole and ffprobe, when there,
    // reads it); throws QException with ffmpeg's own message or what is wrong
    // otherwise, leaving any file of that name as it was.
    void finish();

private:
    void start(int width, int height);
    [[noreturn]] void fail(const QString& what);

    QString m_fileName, m_temporaryName, m_ffmpegPath;
    double m_framesPerSecond;
    std::unique_ptr<QProcess> m_ffmpeg;
    int m_width = 0, m_height = 0;
};
