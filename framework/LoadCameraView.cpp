/*
 * Replaces the top of both matrix stacks, so the earlier matrices are lost unless pushed.
 */
#include "LoadCameraView.h"

#include <GL/glew.h>

void loadCameraView(const CameraView& view) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(view.projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(view.modelview.data());
}
