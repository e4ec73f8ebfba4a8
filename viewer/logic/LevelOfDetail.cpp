/*
 * Picks which level of detail to draw by weighing how long a level's edges look on screen against
 * what the level costs. typicalEdges reduces each level to one mean edge length; levelFor takes
 * that list with the view and either applies the stored mode or hands over to automaticLevel,
 * which projects the edges and compares costs. Edge and cost lists share one index, coarse level
 * first, so their order must agree. The mode itself travels as text through toText and fromText.
 */
#include "LevelOfDetail.h"

#include "CMatrix.h"
#include "LightFieldParameterization.h"

#include <algorithm>
#include <cmath>

int LevelOfDetail::drawableCount(int lodCount) {
    return std::clamp(lodCount, 0, kDrawableLevels);
}

int LevelOfDetail::levelFor(const std::vector<double>& edges, const CameraView& view,
                            const std::vector<double>& costs) const {
    // Edges beyond the drawable levels are ignored: seven edges give last = 4, and a fixed level
    // of 6 is then drawn as 4.
    const int last = drawableCount(int(edges.size())) - 1;
    if (last < 0) return 0;
    switch (mode) {
    case Mode::Automatic:
        return automaticLevel(edges, view, costs);
    case Mode::Fixed:
        return std::clamp(level, 0, last);
    case Mode::Finest:
        break;
    }
    return last;
}

std::vector<double> LevelOfDetail::modelledCosts(const std::vector<double>& edges) {
    std::vector<double> costs;
    for (const double edge : edges)
        costs.push_back(kLookupsBase + kLookupsPerEdge * edge);
    return costs;
}

int LevelOfDetail::automaticLevel(const std::vector<double>& edges, const CameraView& view,
                                  const std::vector<double>& measured) {
    const int count = drawableCount(int(edges.size()));
    if (count == 0) return 0;
    // Measured costs are taken whole or not at all, since they may be in another unit than the
    // modelled ones. With modelled costs and strictly shrinking edges every coarser level costs
    // more, so the finest is chosen.
    const std::vector<double> costs =
        measured.size() >= size_t(count) ? measured : modelledCosts(edges);
    // The cheapest cost of the levels finer than each level.
    std::vector<double> finerCost(size_t(count), HUGE_VAL);
    // Filled from fine to coarse because each entry builds on the next one; the finest keeps
    // HUGE_VAL, having nothing finer. Costs 9, 4, 6 give 4, 6, HUGE_VAL: level 0 fails the cost
    // test (9 > 4), level 1 passes (4 <= 6).
    for (int i = count - 2; i >= 0; --i)
        finerCost[size_t(i)] = std::min(finerCost[size_t(i) + 1], costs[size_t(i) + 1]);
    for (int i = 0; i < count - 1; ++i)
        if (projectedLength(edges[size_t(i)], view) <= kMaxEdgePixels &&
            costs[size_t(i)] <= finerCost[size_t(i)])
            return i;
    return count - 1;
}

double LevelOfDetail::projectedLength(double length, const CameraView& view) {
    const CMatrix modelview = CMatrix::fromColumnMajor(view.modelview.data());
    const CMatrix projection = CMatrix::fromColumnMajor(view.projection.data());
    const CVector centre = modelview * CVector(0, 0, 0, 1);
    CVector a = projection * centre;
    // The offset is added in eye space, after the model-view, so turning the scene does not
    // foreshorten the segment.
    CVector b = projection * (centre + CVector(length, 0, 0, 0));
    // The negated comparisons also catch NaN. The 0 returned passes the pixel test, which leaves
    // the choice to the costs.
    if (!(a[3] > 0) || !(b[3] > 0)) return 0.0; // behind the eye: nothing to see
    // Normalised coordinates span 2 across the width, hence the half: a difference of 0.01 in an
    // 800-pixel view is 4 pixels.
    return std::abs(b[0] / b[3] - a[0] / a[3]) * 0.5 * view.width;
}

std::vector<double> LevelOfDetail::typicalEdges(const LightFieldParameterization& p) {
    std::vector<double> edges;
    for (const auto& lod : p.lods) {
        double sum = 0;
        size_t count = 0;
        if (lod) {
            for (const uint32_t t : lod->validTriangles) {
                for (int k = 0; k < 3; ++k) {
                    const auto a = cameraPosition(p.cameras[size_t(lod->indices[3 * t + k])]);
                    const auto b =
                        cameraPosition(p.cameras[size_t(lod->indices[3 * t + (k + 1) % 3])]);
                    sum += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
                    ++count;
                }
            }
        }
        // A level that is null or has no valid triangle still gets an entry, 0, so that later
        // levels keep their index.
        edges.push_back(count ? sum / double(count) : 0.0);
    }
    return edges;
}

QString LevelOfDetail::toText() const {
    switch (mode) {
    case Mode::Automatic:
        return QStringLiteral("auto");
    case Mode::Fixed:
        return QString::number(level);
    case Mode::Finest:
        break;
    }
    return QStringLiteral("finest");
}

std::optional<LevelOfDetail> LevelOfDetail::fromText(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("auto")) return automatic();
    if (t == QLatin1String("finest")) return finest();
    bool ok = false;
    const int n = t.toInt(&ok);
    // No upper limit is checked here, as the number of levels is not known: "12" becomes
    // fixed(12), and levelFor clamps it.
    if (!ok || n < 0) return std::nullopt;
    return fixed(n);
}
