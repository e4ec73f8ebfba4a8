#pragma once

#include "Vec3.h"

// A model turned by an angle about the vertical (+y) axis of the light field, as
// on a turntable: takes world points and directions into the model's frame
// (the inverse turn), where the model is traced.
class Turntable {
public:
    explicit Turntable(double degrees);

    Vec3 toModel(const Vec3& p) const {
        return {m_cos * p.x - m_sin * p.z, p.y, m_sin * p.x + m_cos * p.z};
    }

    double cosine() const { return m_cos; }
    double sine() const { return m_sin; }

private:
    double m_cos = 1.0, m_sin = 0.0;
};
