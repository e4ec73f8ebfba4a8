#pragma once

#include <array>

// The blend weights of the (up to four) layers of a layered scene.
namespace BlendWeights {

using Weights = std::array<double, 4>;

// Equal shares 1 / count for the first `count` layers, 0 for the others.
Weights equalShares(int count);

// After the weight of layer `selected` was set: scales the weights of the other
// layers below `count` so that all of them sum to 1. Others that are all 0 stay 0.
void normalizeOthers(Weights& weights, int count, int selected);

} // namespace BlendWeights
