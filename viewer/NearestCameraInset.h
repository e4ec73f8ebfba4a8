#pragma once

#include <QRect>
#include <QSize>

class QLightFieldData;

// Draws a captured camera's colour image and depth plane side by side in the
// bottom right corner of the view, upright as the camera saw them (the stored
// row 0 at the bottom). Fixed-function GL, the light field's own textures: any
// stored format shows, compressed ones included.
class NearestCameraInset {
public:
    // The panels' places in GL's orientation (x from the left, y from the
    // bottom), for a view of `size` logical pixels scaled by `scale`.
    struct Rects {
        QRect color, depth;
    };
    static Rects rects(QSize size, double scale);

    // Draws camera `camera` of image set `set` into the current framebuffer of
    // `pixels` size; the depth panel only for sets with depth planes.
    static void draw(QLightFieldData& data, int set, int camera, const Rects& rects, QSize pixels);
};
