#pragma once

#include <QDomElement>
#include <QString>

#include <array>
#include <optional>

class QXmlStreamWriter;

// How `lfkit make` traced a light field, kept in the scene document beside it
// as a `Capture` element, so that the viewer can trace the same scene again
// from any pose: the model (or the demo scene), where it was placed, and the
// shading options that change a pixel. Readers that do not know the element
// skip it like any other unknown tag.
struct CaptureRecord {
    static constexpr const char* kTag = "Capture";

    QString model; // as written: absolute, or relative to the document's folder; empty for demo
    bool demo = false;
    double radius = 0.6;
    std::array<float, 4> background{0.0f, 0.0f, 0.0f, 1.0f};
    int samples = 2; // rays per pixel side
    int sets = 1;    // image sets, set k turned by k · turntable degrees
    double turntable = 360.0;
    int subdivisions = 3;
    int width = 256, height = 256;

    // The first `Capture` child of a document's root; none when absent or when it
    // names neither a model nor the demo scene. Numbers that do not parse keep
    // their defaults.
    static std::optional<CaptureRecord> read(const QDomElement& root);
    void write(QXmlStreamWriter& xml) const;

    // The model's full path: `model` resolved against the document's folder.
    QString modelPath(const QString& documentFolder) const;
    // Degrees the model was turned for image set `set`.
    double turnDegrees(int set) const { return set * turntable; }
};
