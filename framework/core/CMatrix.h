#pragma once

#include "CVector.h"

// A 4 x 4 matrix of doubles acting on column vectors (v' = M * v). Values are
// always passed in and out row by row (m00, m01, m02, m03, m10, ...); only
// getColumnMajor() produces OpenGL's column order, for glLoadMatrixd and
// friends.
class CMatrix {
public:
    // The identity.
    CMatrix();
    CMatrix(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
            double a13, double a20, double a21, double a22, double a23, double a30, double a31,
            double a32, double a33);
    explicit CMatrix(const double rowMajor[16]);

    void set(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
             double a13, double a20, double a21, double a22, double a23, double a30, double a31,
             double a32, double a33);
    void set(const double rowMajor[16]);

    void get(double& a00, double& a01, double& a02, double& a03, double& a10, double& a11,
             double& a12, double& a13, double& a20, double& a21, double& a22, double& a23,
             double& a30, double& a31, double& a32, double& a33) const;
    void getRowMajor(double out[16]) const;
    // OpenGL order: out[4 * col + row] = m[row][col].
    void getColumnMajor(double out[16]) const;

    double& at(int row, int col);
    double at(int row, int col) const;

    // General 4 x 4 inverse by Gauss-Jordan elimination with partial pivoting.
    // Throws QException if the matrix is singular, i.e. |det| is below 1e-12
    // of the product of its row lengths (a scale-free measure, so uniformly
    // tiny but well-conditioned matrices still invert).
    CMatrix getInverse() const;
    CMatrix getTranspose() const;

    // Right-handed rotation by angleRadians about axis (normalised here; a
    // zero axis gives the identity).
    static CMatrix rotation(double angleRadians, const CVector& axis);
    static CMatrix translation(double x, double y, double z);
    // From OpenGL's order, as glGetDoublev gives it: m[row][col] = in[4 * col + row].
    static CMatrix fromColumnMajor(const double columnMajor[16]);

private:
    double m_m[4][4];
};

CMatrix operator*(const CMatrix& a, const CMatrix& b);
// Matrix times column vector, all four components.
CVector operator*(const CMatrix& m, const CVector& v);
