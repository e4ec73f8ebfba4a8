#pragma once

#include "AntiAliasOptions.h"
#include "LevelOfDetail.h"
#include "RefocusOptions.h"
#include "ViewSequence.h"

#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QPrismoWindow;

// The options of the orbicon command line.
struct OrbiconOptions {
    QString file;      // opened at start: .lfs as a light field, anything else as a scene
    QString renderOut; // --render: write one picture and exit
    int benchmarkFrames = 0;
    QSize size{512, 512};
    bool sizeGiven = false;    // the window keeps its own size unless --size asks for one
    double yaw = 0, pitch = 0; // degrees
    std::optional<double> zoom;
    QPointF pan;
    bool panGiven = false;
    bool anaglyph = false;
    bool proxy = false;
    std::optional<int> frame;
    std::optional<std::array<double, 4>> weights;
    QString cameraOut;
    std::optional<double> fps;          // animation: image sets per second
    bool overlays = false;              // --render keeps the sliders
    std::optional<LevelOfDetail> level; // --level N|auto; checked against the file once open
    bool compare = false;               // --render also writes the ground truth and the heat map
    bool confidence = false;            // the confidence view in place of the colours
    RefocusOptions refocus;
    AntiAliasOptions antiAlias; // --samples
    ViewSequenceOptions views;  // --camera-in, --path, --turntable, --quilt

    bool headless() const { return !renderOut.isEmpty() || benchmarkFrames > 0; }
};

// Parses the arguments (the program name first). Returns an exit code when the
// program should stop at once: 0 after --help or --version, 1 after an error
// (one line on stderr).
std::optional<int> parseCommandLine(const QStringList& arguments, OrbiconOptions* options);

// Opens the file at start and applies the view options, in the window as in
// the headless modes, which render or benchmark with the window kept off
// screen. Returns an exit code when the program should stop instead of running
// interactively.
std::optional<int> runCommandLine(QPrismoWindow* window, const OrbiconOptions& options);

// Pictures and benchmarks are made at --size in pixels whatever the screen's
// scale: before the application starts, a headless run (--render, --benchmark)
// sets the scale factor to 1 and turns Qt's high-DPI scaling off.
void keepHeadlessPicturesUnscaled(int argc, char** argv);

// Answers --help and --version before any window or display is needed; the
// exit code when one was asked for.
std::optional<int> answerWithoutWindow(int argc, char** argv);
