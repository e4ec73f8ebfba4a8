/*
 * Translates a scene document's root element into plain values, gathering warnings instead of
 * failing. read settles the mode first, because it decides whether layer or animation children
 * count, then takes the orientation and walks the children in document order. Bad numbers become 0
 * in the helpers, so no later step has to handle a parse error.
 */
#include "SceneDocument.h"

#include "CVector.h"

namespace {

// Three numbers separated by commas; missing or non-numeric parts give 0.
CVector vectorAttribute(const QDomElement& e, const char* name, const char* fallback) {
    // Empty parts are kept so that the numbers after a gap stay in place: "1,,3" reads as 1, 0, 3.
    // The fallback applies when the attribute is absent, not when it is malformed.
    const QStringList parts = e.attribute(QLatin1String(name), QLatin1String(fallback))
                                  .split(QLatin1Char(','), Qt::KeepEmptyParts);
    CVector v(0, 0, 0, 0);
    for (int i = 0; i < 3 && i < parts.size(); ++i)
        v[(unsigned short)i] = parts[i].toDouble();
    return v;
}

// A missing, negative or non-numeric attribute gives 0, which the caller cannot tell from a
// written 0.
unsigned int unsignedAttribute(const QDomElement& e, const char* name) {
    bool ok = false;
    const unsigned int value = e.attribute(QLatin1String(name)).toUInt(&ok);
    return ok ? value : 0;
}

std::array<double, 16> orientationMatrix(const QDomElement& e, QStringList* warnings) {
    const CVector f = vectorAttribute(e, "front", "0.0,0.0,1.0");
    const CVector u = vectorAttribute(e, "up", "0.0,1.0,0.0");
    const CVector s = crossProduct(u, f);
    // The matrix is singular exactly when front and up are parallel (or zero): it
    // would flatten the light field to nothing. Such an orientation is refused.
    if (!(s.length() > 1e-9 * u.length() * f.length())) {
        warnings->append(QStringLiteral("Orientation: front and up must be two directions that "
                                        "are not parallel; it is ignored"));
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    // The vectors keep their lengths: front 0,0,2 with the default up makes s 2,0,0, so x and z
    // are scaled by two.
    return {s[0], s[1], s[2], 0, u[0], u[1], u[2], 0, f[0], f[1], f[2], 0, 0, 0, 0, 1};
}

} // namespace

SceneDocument SceneDocument::read(const QDomElement& root) {
    SceneDocument scene;
    // An absent or unknown mode leaves the default, Single, under which layer and animation
    // children are passed over.
    const QString mode = root.attribute(QStringLiteral("mode")).toLower();
    if (mode == QLatin1String("animation")) {
        scene.sceneMode = SceneKind::Animation;
    } else if (mode == QLatin1String("layered")) {
        scene.sceneMode = SceneKind::Layered;
        // Layered mode sets this even when the attribute is absent; it is then false rather than
        // empty.
        scene.normalizeWeights =
            root.attribute(QStringLiteral("normalization")).toLower() == QLatin1String("true");
    }

    const QDomElement orientation = root.firstChildElement(QStringLiteral("Orientation"));
    if (!orientation.isNull()) scene.orientation = orientationMatrix(orientation, &scene.warnings);

    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (!node.isElement()) continue;
        const QDomElement e = node.toElement();
        const QString tag = e.tagName().toLower();
        if (tag == QLatin1String("lightfield"))
            scene.lightFieldName = e.attribute(QStringLiteral("name"));
        if (scene.sceneMode == SceneKind::Layered && tag == QLatin1String("layer")) {
            // Names and indices are appended together, so one list's size stands for both. Each
            // layer after the fourth is dropped with its own warning.
            if (scene.layerIndices.size() >= 4) {
                scene.warnings.append(
                    QStringLiteral("Four layers supported only for layered rendering!"));
            } else {
                scene.layerNames.append(e.attribute(QStringLiteral("name"), QStringLiteral("")));
                scene.layerIndices.append(unsignedAttribute(e, "index"));
            }
        }
        if (scene.sceneMode == SceneKind::Animation) {
            if (tag == QLatin1String("animation"))
                scene.animations.append({int(unsignedAttribute(e, "startFrame")),
                                         int(unsignedAttribute(e, "endFrame")),
                                         e.attribute(QStringLiteral("name"))});
            // Set by any child element, not just an animation one; a root without child elements
            // leaves it empty.
            scene.currentAnimation = 0;
        }
    }

    scene.openGL = root.firstChildElement(QStringLiteral("OpenGL"));
    scene.capture = CaptureRecord::read(root);
    return scene;
}
