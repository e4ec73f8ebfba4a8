/*
 * Works out the angle's cosine and sine once, so toModel() needs no trigonometry per point.
 */
#include "Turntable.h"

#include <cmath>

Turntable::Turntable(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    m_cos = std::cos(a);
    m_sin = std::sin(a);
}
