#pragma once

// Resolves GLEW's entry points, which are process-wide, once: with the first
// context made current. Throws QException when they cannot be loaded or the
// driver offers less than OpenGL 2.1 with framebuffer objects.
void resolveGlewEntryPoints();
