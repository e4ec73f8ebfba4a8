/*
 * Implements what the renderers share: construction around a light field they do not own, and a
 * fixed-function preview that shows one camera image a call.
 */
#include "QPrismo.h"

#include "QLightFieldData.h"

#include <GL/glew.h>

int QPrismo::cameraImageCounter = 0;

QPrismo::QPrismo(QLightFieldData* data) : lightFieldData(data) {}

QPrismo::~QPrismo() = default;

void QPrismo::drawNextCameraImage() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    lightFieldData->bindColorTexture(unsigned(cameraImageCounter), 0);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor3f(0, 1, 0);
    // Corners at ±1 fill the viewport exactly under identity matrices; none are set here, so the
    // current ones apply.
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex3d(-1, -1, 0);
    glTexCoord2d(0, 1);
    glVertex3d(-1, 1, 0);
    glTexCoord2d(1, 1);
    glVertex3d(1, 1, 0);
    glTexCoord2d(1, 0);
    glVertex3d(1, -1, 0);
    glEnd();
    ++cameraImageCounter;
    const LightField* lf = lightFieldData->lightField();
    // With 3 cameras, successive calls bind 0, 1, 2, then 0 again; without a light field the
    // counter returns to 0.
    if (!lf || unsigned(cameraImageCounter) >= lf->parameterization.cameraCount)
        cameraImageCounter = 0;
}
