#pragma once

// An application configuration for layered rendering: the four offscreen render
// targets "offscreen0" … "offscreen3" that the viewer draws its layers into,
// RGBA in 16-bit floats with a depth texture, 512 × 512, as the program's own
// configuration defines them.

#include <QString>

namespace fixtures {

inline const QString layeredTargetsXml = QStringLiteral(R"(<QGLApplication>
  <Window width="512" height="512"/>
  <OpenGL>
    <FramebufferObject name="offscreen0" components="RGBA" float="16" targets="1" texture="texture2D" depthtarget="texture" width="512" height="512" depth="0"/>
    <FramebufferObject name="offscreen1" components="RGBA" float="16" targets="1" texture="texture2D" depthtarget="texture" width="512" height="512" depth="0"/>
    <FramebufferObject name="offscreen2" components="RGBA" float="16" targets="1" texture="texture2D" depthtarget="texture" width="512" height="512" depth="0"/>
    <FramebufferObject name="offscreen3" components="RGBA" float="16" targets="1" texture="texture2D" depthtarget="texture" width="512" height="512" depth="0"/>
  </OpenGL>
</QGLApplication>)");

} // namespace fixtures
