#pragma once

// Draws one quad over the whole view in the current matrices (with identity
// matrices: clip space from −1 to 1), texture coordinates 0 to 1 from the bottom
// left, counter-clockwise. Immediate mode, so it may be recorded in a display list.
void drawFullScreenQuad();
