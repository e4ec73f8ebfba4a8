/*
 * Sends four corners, each texture coordinate before its vertex, since glVertex2f takes the
 * current one.
 */
#include "FullScreenQuad.h"

#include <GL/glew.h>

void drawFullScreenQuad() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}
