#pragma once

#include <QString>

#include <optional>

// Whether a video ffmpeg wrote is complete, read from the file's own structure:
// ffmpeg may exit 0 after failing to write the end of a file (a full disk),
// leaving a file that players reject. For mp4, the boxes cover the file
// exactly and the index (moov) is there; for Matroska and WebM, the segment's
// size was filled in, its elements cover it up to the file's end, and it holds
// clusters and the cues written last.
namespace video_check {

// Why the file at `path`, written as `container` (ffmpeg's name: "mp4",
// "matroska" or "webm"), is no complete video, or nothing when it is one.
std::optional<QString> unfinishedVideo(const QString& path, const QString& container);

// Why ffprobe (when given) cannot read the file, or nothing when it can.
std::optional<QString> probeProblem(const QString& ffprobe, const QString& path);

} // namespace video_check
