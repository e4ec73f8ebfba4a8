#pragma once

#include "AnimationRange.h"
#include "CaptureRecord.h"
#include "SceneKind.h"

#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// What a scene document (root `MultiLightField`) asks the viewer to show, read
// from its DOM without touching anything else. An empty optional means that the
// document says nothing about it and the viewer keeps what it has.
struct SceneDocument {
    SceneKind sceneMode = SceneKind::Single;
    std::optional<bool> normalizeWeights; // read in layered mode only
    // From the first `Orientation` child: column-major, x to up × front, y to up,
    // z to front. Parallel (or zero) directions give the identity and a warning.
    std::optional<std::array<double, 16>> orientation;
    std::optional<QString> lightFieldName; // the last `LightField` child's name
    QList<QString> layerNames;             // at most four layers
    QList<unsigned int> layerIndices;
    QList<AnimationRange> animations;
    std::optional<int> currentAnimation; // 0 once an animation document's children are read
    QDomElement openGL;   // the first `OpenGL` child, for the render-object database; may be null
    QStringList warnings; // for the warning output, in the order found
    // How the light field was traced, when the document says (its `Capture` child).
    std::optional<CaptureRecord> capture;

    static SceneDocument read(const QDomElement& root);
};
