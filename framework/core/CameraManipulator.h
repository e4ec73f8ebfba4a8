#pragma once

#include "ViewCamera.h"
#include "ViewRanges.h"

// Turns pointer input into changes of a camera without knowing the window
// system: grabBegin / grabUpdate / grabEnd and scroll change the camera it was
// made for (not a copy of it), which its owner keeps and draws. A rotate
// grab turns with the arcball, a zoom grab zooms by a factor e per 100 pixels
// upwards, a pan grab keeps the scene centre under the pointer. Positions are
// pixels of a viewport, y down.
class CameraManipulator {
public:
    enum class Grab { Rotate, Zoom, Pan };
    static constexpr double kMinZoom = ViewRanges::kMinZoom, kMaxZoom = ViewRanges::kMaxZoom;

    // Works on `camera`, which must outlive the manipulator.
    explicit CameraManipulator(ViewCamera& camera) : m_camera(camera) {}

    void setViewport(int width, int height);
    // The camera that input changes.
    const ViewCamera& camera() const { return m_camera; }
    // The zoom that reset() returns to.
    void setHomeZoom(double zoom) { m_homeZoom = zoom; }

    void grabBegin(int x, int y, Grab mode);
    // Moves the grab to (x, y); false (and nothing changes) when no grab is on.
    bool grabUpdate(int x, int y);
    void grabEnd();
    bool isGrabbing() const { return m_grabbing; }
    // Wheel notches; each one forward zooms in by 10%.
    void scroll(double notches);
    // No rotation and no pan at the home zoom. A rotate grab in progress turns
    // no further; a zoom or pan grab goes on from the new pose.
    void reset();

private:
    // The viewport position in the arcball's coordinates: the centre at 0, the
    // shorter side's half 1, y up.
    void toBall(int x, int y, double* bx, double* by) const;
    int shorterSide() const; // at least 1

    ViewCamera& m_camera; // not owned
    int m_width = 1, m_height = 1;
    double m_homeZoom = 1.0;
    Grab m_mode = Grab::Rotate;
    bool m_grabbing = false;
    int m_lastX = 0, m_lastY = 0;
};
