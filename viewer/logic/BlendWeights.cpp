/*
 * Hands out layer weights and rebalances them around the one just set.
 */
#include "BlendWeights.h"

#include <cstddef>

namespace BlendWeights {

Weights equalShares(int count) {
    Weights weights{};
    for (int i = 0; i < int(weights.size()); ++i)
        weights[size_t(i)] = i < count ? 1.0 / count : 0.0;
    return weights;
}

void normalizeOthers(Weights& weights, int count, int selected) {
    double others = 0;
    for (int i = 0; i < count; ++i)
        if (i != selected) others += weights[size_t(i)];
    // With weights 0.8, 0.25, 0.25 and the first selected, the factor is 0.2 / 0.5 = 0.4 and the
    // others become 0.1 each.
    const double factor = others == 0 ? 1.0 : (1 - weights[size_t(selected)]) / others;
    for (int i = 0; i < count; ++i)
        if (i != selected) weights[size_t(i)] *= factor;
}

} // namespace BlendWeights
