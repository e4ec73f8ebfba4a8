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
    // The ranges of lfkit make's options, which the record's numbers keep to.
    static constexpr int kMaxSamples = 16, kMaxSets = 10000, kMaxSubdivisions = 4, kMaxSide = 8192;
    static constexpr double kMaxRadius = 0.70710678118654752, kMaxTurntable = 360.0;

    QString model; // as written: absolute, or relative to the document's folder; empty for demo
    bool demo = false;
    double radius = 0.6;
    std::array<float, 4> background{0.0f, 0.0f, 0.0f, 1.0f};
    int samples = 2; // rays per pixel side
    int sets = 1;    // image sets, set k turned by k · turntable degrees
    double turntable = 360.0;
    int subdivisions = 3;
    int width = 256, height = 256;
    // The model file as it was traced: its size in bytes and the fingerprint of
    // its placed geometry (PartialCapture::fingerprint). Records written before
    // lfkit make wrote them have neither (-1, empty).
    qint64 modelBytes = -1;
    QString modelGeometry;
    // Why the record cannot be traced from: an attribute that is no number in
    // its range (whole where it must be), named; empty when it can.
    QString problem;

    // The first `Capture` child of a document's root; none when absent or when it
    // names neither a model nor the demo scene. An attribute left out keeps its
    // default; one that is not a finite number in its range sets `problem`.
    static std::optional<CaptureRecord> read(const QDomElement& root);
    void write(QXmlStreamWriter& xml) const;

    // The model's full path: `model` resolved against the document's folder.
    QString modelPath(const QString& documentFolder) const;
    // Degrees the model was turned for image set `set`.
    double turnDegrees(int set) const { return set * turntable; }
};
