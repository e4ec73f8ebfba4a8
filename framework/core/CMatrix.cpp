/*
 * Implements 4 x 4 matrix storage, conversion between row and column order, inversion, and the
 * products that chain and apply transforms. Elements are held as m_m[row][col], and the other
 * layouts are produced by index arithmetic at the boundary. The static builders and the products
 * return new matrices, so operands are not modified. Inversion is the one operation here that
 * throws.
 */
#include "CMatrix.h"

#include "QException.h"

#include <QString>

#include <cassert>
#include <cmath>
#include <utility>

CMatrix::CMatrix() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_m[r][c] = r == c ? 1.0 : 0.0;
}

CMatrix::CMatrix(double a00, double a01, double a02, double a03, double a10, double a11, double a12,
                 double a13, double a20, double a21, double a22, double a23, double a30, double a31,
                 double a32, double a33) {
    set(a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33);
}

CMatrix::CMatrix(const double rowMajor[16]) {
    set(rowMajor);
}

void CMatrix::set(double a00, double a01, double a02, double a03, double a10, double a11,
                  double a12, double a13, double a20, double a21, double a22, double a23,
                  double a30, double a31, double a32, double a33) {
    const double v[16] = {a00, a01, a02, a03, a10, a11, a12, a13,
                          a20, a21, a22, a23, a30, a31, a32, a33};
    set(v);
}

// The flat index splits into row i / 4 and column i % 4: element 6 lands in row 1, column 2.
void CMatrix::set(const double rowMajor[16]) {
    for (int i = 0; i < 16; ++i)
        m_m[i / 4][i % 4] = rowMajor[i];
}

void CMatrix::get(double& a00, double& a01, double& a02, double& a03, double& a10, double& a11,
                  double& a12, double& a13, double& a20, double& a21, double& a22, double& a23,
                  double& a30, double& a31, double& a32, double& a33) const {
    double* out[16] = {&a00, &a01, &a02, &a03, &a10, &a11, &a12, &a13,
                       &a20, &a21, &a22, &a23, &a30, &a31, &a32, &a33};
    for (int i = 0; i < 16; ++i)
        *out[i] = m_m[i / 4][i % 4];
}

void CMatrix::getRowMajor(double out[16]) const {
    for (int i = 0; i < 16; ++i)
        out[i] = m_m[i / 4][i % 4];
}

// The x translation in m_m[0][3] ends up at out[12], where OpenGL expects it.
void CMatrix::getColumnMajor(double out[16]) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = m_m[r][c];
}

// Gives write access to the element itself. The range check is an assert and vanishes when NDEBUG
// is defined, so callers must keep both indices in 0 to 3.
double& CMatrix::at(int row, int col) {
    assert(row >= 0 && row < 4 && col >= 0 && col < 4);
    return m_m[row][col];
}

double CMatrix::at(int row, int col) const {
    assert(row >= 0 && row < 4 && col >= 0 && col < 4);
    return m_m[row][col];
}

// Reduces a working copy to the identity while applying the same row operations to inv, which
// thereby becomes the inverse. The determinant is gathered from the pivots on the way, for the
// final singularity test.
CMatrix CMatrix::getInverse() const {
    // Hadamard's bound: |det| <= product of the row lengths. Comparing det
    // against it gives a singularity test independent of the matrix's scale.
    double bound = 1.0;
    // For a diagonal matrix of 0.001, both the bound and the determinant are about 1e-12. Their
    // ratio is 1, so the matrix is accepted although its determinant is tiny.
    for (const auto& row : m_m)
        bound *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2] + row[3] * row[3]);

    double a[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = m_m[r][c];
    CMatrix inv; // starts as the identity and receives the same row operations

    double det = 1.0;
    for (int col = 0; col < 4; ++col) {
        // The largest remaining entry of the column becomes the pivot. This handles a zero on the
        // diagonal and keeps the factors below small, which limits rounding errors.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // No usable pivot remains in this column; stopping here avoids a division by zero.
        if (a[pivot][col] == 0.0) throw QException(QStringLiteral("singular matrix!"));
        if (pivot != col) {
            // Both matrices must swap the same rows, or inv would no longer record the operations
            // done on a. Each swap flips the determinant's sign.
            std::swap(a[pivot], a[col]);
            std::swap(inv.m_m[pivot], inv.m_m[col]);
            det = -det;
        }
        // Copied because the loop below overwrites a[col][col] with 1 while other elements still
        // have to be divided by the old pivot.
        const double p = a[col][col];
        det *= p;
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= p;
            inv.m_m[col][c] /= p;
        }
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            // Also a copy: a[r][col] itself becomes 0 partway through the subtraction.
            const double f = a[r][col];
            if (f == 0.0) continue;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                inv.m_m[r][c] -= f * inv.m_m[col][c];
            }
        }
    }
    // Negated so that NaN input also counts as singular.
    if (!(std::fabs(det) > 1e-12 * bound)) throw QException(QStringLiteral("singular matrix!"));
    return inv;
}

CMatrix CMatrix::getTranspose() const {
    CMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m_m[c][r] = m_m[r][c];
    return t;
}

CMatrix CMatrix::rotation(double angleRadians, const CVector& axis) {
    CVector n = axis;
    if (n.length() == 0.0) return CMatrix();
    n.normalize();
    const double x = n[0], y = n[1], z = n[2];
    // A quarter turn about z has c = 0, s = 1 and t = 1. The first column is then (0, 1, 0), so
    // the x axis turns onto the y axis.
    const double c = std::cos(angleRadians), s = std::sin(angleRadians), t = 1.0 - c;
    // Rodrigues' formula: c I + (1 - c) n n^T + s [n]x.
    return CMatrix(t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0.0, //
                   t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0.0, //
                   t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0.0, //
                   0.0, 0.0, 0.0, 1.0);
}

// The offsets sit in the last column, where they are multiplied by w: points with w = 1 move,
// directions with w = 0 do not.
CMatrix CMatrix::translation(double x, double y, double z) {
    CMatrix m;
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
    return m;
}

CMatrix CMatrix::fromColumnMajor(const double columnMajor[16]) {
    CMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m_m[r][c] = columnMajor[4 * c + r];
    return m;
}

// With column vectors, a * b applies b first and then a, so the order of the operands matters.
CMatrix operator*(const CMatrix& a, const CMatrix& b) {
    CMatrix p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a.at(r, k) * b.at(k, c);
            p.at(r, c) = s;
        }
    return p;
}

// The resulting w is kept as computed. After a projective matrix the caller has to divide by it to
// get a position.
CVector operator*(const CMatrix& m, const CVector& v) {
    CVector out;
    for (unsigned short r = 0; r < 4; ++r)
        out[r] = m.at(r, 0) * v[0] + m.at(r, 1) * v[1] + m.at(r, 2) * v[2] + m.at(r, 3) * v[3];
    return out;
}
