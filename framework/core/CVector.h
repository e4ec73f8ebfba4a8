#pragma once

// A homogeneous 4-component vector of doubles (x, y, z, w). The geometric
// operations (length, normalize, dot, cross) work on x, y, z only, so that
// directions (w = 0) and points (w = 1) can share one type.
class CVector {
public:
    CVector() = default;
    CVector(double x, double y, double z, double w = 0.0);

    double& operator[](unsigned short i);
    double operator[](unsigned short i) const;

    // Length of (x, y, z); w is ignored.
    double length() const;
    // Scales x, y, z to unit length, leaving w unchanged. A zero vector stays
    // zero rather than turning into NaNs.
    void normalize();

    // Divides all four components.
    CVector& operator/=(double s);

private:
    double m_v[4] = {0.0, 0.0, 0.0, 0.0};
};

// Component-wise over all four components.
CVector operator+(const CVector& a, const CVector& b);
CVector operator-(const CVector& a, const CVector& b);
CVector operator*(const CVector& a, double s);

// Dot product of the x, y, z parts.
double dot(const CVector& a, const CVector& b);
// a x b of the x, y, z parts; the result is a direction (w = 0).
CVector crossProduct(const CVector& a, const CVector& b);
