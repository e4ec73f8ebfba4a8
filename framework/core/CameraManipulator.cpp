/*
 * Translates pointer positions and wheel notches into rotation, zoom and pan of the referenced
 * camera. A grab stores its mode and last position; each update applies the movement since then,
 * or hands the absolute position to the arcball. The viewport size should be set first, since
 * rotation and pan scale by its shorter side.
 */
#include "CameraManipulator.h"

#include <algorithm>
#include <cmath>

void CameraManipulator::setViewport(int width, int height) {
    m_width = width;
    m_height = height;
}

int CameraManipulator::shorterSide() const {
    return std::max(std::min(m_width, m_height), 1);
}

// In an 800 x 600 viewport half is 300, so pixel (700, 300) maps to (1, 0), on the ball's rim.
void CameraManipulator::toBall(int x, int y, double* bx, double* by) const {
    const double half = 0.5 * shorterSide();
    *bx = (x - 0.5 * m_width) / half;
    *by = (0.5 * m_height - y) / half;
}

void CameraManipulator::grabBegin(int x, int y, Grab mode) {
    // A grab may begin before the last one ended. Without this, switching from rotate to pan would
    // leave the arcball dragging, as grabEnd looks only at the current mode.
    if (m_grabbing && m_mode == Grab::Rotate) m_camera.arcBall.endDrag();
    m_mode = mode;
    m_grabbing = true;
    m_lastX = x;
    m_lastY = y;
    if (mode == Grab::Rotate) {
        double bx, by;
        toBall(x, y, &bx, &by);
        m_camera.arcBall.beginDrag(bx, by);
    }
}

bool CameraManipulator::grabUpdate(int x, int y) {
    if (!m_grabbing) return false;
    const int dx = x - m_lastX, dy = y - m_lastY;
    m_lastX = x;
    m_lastY = y;
    switch (m_mode) {
    case Grab::Rotate: {
        double bx, by;
        toBall(x, y, &bx, &by);
        m_camera.arcBall.drag(bx, by);
        break;
    }
    case Grab::Zoom:
        m_camera.zoom = std::clamp(m_camera.zoom * std::exp(-dy / 100.0), kMinZoom, kMaxZoom);
        break;
    case Grab::Pan: {
        // One pixel is this many units of sceneRadius / zoom at the centre's distance.
        const double half = 0.5 * shorterSide();
        // With a 90 degree field of view, distance 3, radius 1 and half = 300, one pixel is 0.01.
        const double perPixel =
            m_camera.viewDistance *
            std::tan(m_camera.fieldOfView / ViewCamera::kDegreesPerRadian * 0.5) /
            (half * m_camera.sceneRadius);
        m_camera.panX += dx * perPixel;
        m_camera.panY -= dy * perPixel;
        break;
    }
    }
    return true;
}

void CameraManipulator::grabEnd() {
    if (m_grabbing && m_mode == Grab::Rotate) m_camera.arcBall.endDrag();
    m_grabbing = false;
}

// Notches multiply: two forward give a factor of 1.21, and fractions work too.
void CameraManipulator::scroll(double notches) {
    m_camera.zoom = std::clamp(m_camera.zoom * std::pow(1.1, notches), kMinZoom, kMaxZoom);
}

void CameraManipulator::reset() {
    m_camera.arcBall.reset();
    m_camera.panX = m_camera.panY = 0.0;
    m_camera.zoom = m_homeZoom;
}
