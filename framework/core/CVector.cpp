/*
 * Implements the arithmetic of homogeneous vectors, where sums and scaling treat w like the other
 * components while lengths and products of directions leave it out.
 */
#include "CVector.h"

#include <cassert>
#include <cmath>

CVector::CVector(double x, double y, double z, double w) : m_v{x, y, z, w} {}

double& CVector::operator[](unsigned short i) {
    assert(i < 4);
    return m_v[i];
}

double CVector::operator[](unsigned short i) const {
    assert(i < 4);
    return m_v[i];
}

double CVector::length() const {
    return std::sqrt(m_v[0] * m_v[0] + m_v[1] * m_v[1] + m_v[2] * m_v[2]);
}

void CVector::normalize() {
    const double len = length();
    if (len == 0.0) return;
    for (int i = 0; i < 3; ++i)
        m_v[i] /= len;
}

// Since w is divided too, dividing by w itself gives the ordinary point: (2, 4, 6, 2) becomes (1,
// 2, 3, 1).
CVector& CVector::operator/=(double s) {
    for (double& c : m_v)
        c /= s;
    return *this;
}

CVector operator+(const CVector& a, const CVector& b) {
    return CVector(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}

// Subtracting two points with w = 1 gives w = 0, a direction.
CVector operator-(const CVector& a, const CVector& b) {
    return CVector(a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}

CVector operator*(const CVector& a, double s) {
    return CVector(a[0] * s, a[1] * s, a[2] * s, a[3] * s);
}

double dot(const CVector& a, const CVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Swapping the operands flips the sign: x cross y is z, y cross x is -z.
CVector crossProduct(const CVector& a, const CVector& b) {
    return CVector(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0],
                   0.0);
}
