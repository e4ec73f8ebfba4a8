// Tests of the framework's double-precision maths: CVector, CMatrix, CArcBall.

#include "CArcBall.h"
#include "CMatrix.h"
#include "CVector.h"
#include "QException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// Checks vectors, matrices and the arc ball against values worked out by hand. The two compare
// helpers go element by element, so a failure names the element that is off. The matrix tests lean
// on CMatrix() being the identity, and the arc ball tests lean on the matrix and vector operations
// tested above them. An arc ball is driven through beginDrag, drag, endDrag and rotate, then
// judged by where objectRotation() sends known points. getRotatonMatrix() is held to be the
// inverse of that rotation.
constexpr double kPi = 3.14159265358979323846;

// The tolerance is absolute and applies to each element; 0.0 asks for exact equality, which suits
// results made of small integers. EXPECT rather than ASSERT lets one run report each wrong
// element.
void expectMatrixNear(const CMatrix& actual, const CMatrix& expected, double tol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.at(r, c), expected.at(r, c), tol) << "at (" << r << ", " << c << ")";
}

// Compares w as well as x, y and z, so a case also fixes whether its result is a point or a
// direction.
void expectVectorNear(const CVector& actual, const CVector& expected, double tol) {
    for (unsigned short i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tol) << "component " << i;
}

CMatrix oneToSixteen() {
    return CMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

} // namespace

// ---------------------------------------------------------------- CVector

TEST(CVectorTest, CrossProductOfHandWorkedCases) {
    struct Case {
        CVector a, b, expected;
    };
    // The rows without a w also fix the three-number constructor: the result has w = 0 and is
    // compared exactly, so an omitted w must be 0. The last row works out as 2*6 - 3*5 = -3, 3*4 -
    // 1*6 = 6 and 1*5 - 2*4 = -3.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        // w of the inputs is ignored and the result is a direction.
        {{1, 2, 3, 7}, {4, 5, 6, 9}, {-3, 6, -3, 0}},
    };
    for (const Case& c : cases)
        expectVectorNear(crossProduct(c.a, c.b), c.expected, 0.0);
}

TEST(CVectorTest, NormalizeScalesXyzOnlyAndKeepsZero) {
    // The length is taken over x, y and z only: sqrt(9 + 0 + 16) = 5, giving 0.6 and -0.8.
    // Including w = 2 would divide by sqrt(29) instead.
    CVector v(3, 0, -4, 2);
    v.normalize();
    expectVectorNear(v, CVector(0.6, 0, -0.8, 2), 1e-15);

    // A zero length must not be divided by: 0 / 0 would turn the components into NaN, which fails
    // any comparison here.
    CVector zero(0, 0, 0, 5);
    zero.normalize();
    expectVectorNear(zero, CVector(0, 0, 0, 5), 0.0);
}

TEST(CVectorTest, DivideAssignDividesAllFourAndDotIgnoresW) {
    CVector v(2, -4, 6, 8);
    v /= 2.0;
    expectVectorNear(v, CVector(1, -2, 3, 4), 0.0);
    // 4 + 10 + 18 = 32; if w took part, another 10000 would be added.
    EXPECT_DOUBLE_EQ(dot(CVector(1, 2, 3, 100), CVector(4, 5, 6, 100)), 32.0);
}

// ---------------------------------------------------------------- CMatrix

TEST(CMatrixTest, ValuesGoInAndOutRowByRow) {
    // Sixteen different values make any swapped or repeated element show up.
    const CMatrix m = oneToSixteen();
    double v[16];
    m.get(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13],
          v[14], v[15]);
    double rowMajor[16], colMajor[16];
    m.getRowMajor(rowMajor);
    m.getColumnMajor(colMajor);
    const double fromArray[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const CMatrix viaArray(fromArray);
    const CMatrix transposed = m.getTranspose();
    const CMatrix fromColumns = CMatrix::fromColumnMajor(colMajor);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(v[i], i + 1) << i;
        EXPECT_EQ(rowMajor[i], i + 1) << i;
        EXPECT_EQ(viaArray.at(i / 4, i % 4), i + 1) << i;
        // Column-major reads down the columns: 1, 5, 9, 13, 2, 6, ...
        EXPECT_EQ(colMajor[i], 4 * (i % 4) + i / 4 + 1) << i;
        // The element at (r, c) must reappear at (c, r): for i = 1 the value 2 moves from (0, 1)
        // to (1, 0).
        EXPECT_EQ(transposed.at(i % 4, i / 4), i + 1) << i;
        EXPECT_EQ(fromColumns.at(i / 4, i % 4), i + 1) << "column-major back in, " << i;
    }
    // These fix at() as (row, column) with plain numbers, independent of the index arithmetic in
    // the loop.
    EXPECT_EQ(m.at(0, 1), 2);
    EXPECT_EQ(m.at(1, 0), 5);
    EXPECT_EQ(m.at(3, 2), 15);
}

TEST(CMatrixTest, InverseMatchesHandWorkedValues) {
    struct Case {
        const char* name;
        CMatrix m, inverse;
    };
    // For the integer case, row 0 of the matrix times column 0 of the inverse is 2*-33 + 5*14 +
    // 1*-13 + 2*5 = 1, as the identity needs.
    const Case cases[] = {
        {"translation", CMatrix::translation(1, -2, 3), CMatrix::translation(-1, 2, -3)},
        {"scale", CMatrix(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1),
         CMatrix(0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1)},
        {"general, integer inverse", CMatrix(2, 5, 1, 2, 1, 2, 0, 1, 0, 1, 3, 5, 1, 5, 4, 3),
         CMatrix(-33, 55, -5, 12, 14, -23, 2, -5, -13, 21, -2, 5, 5, -8, 1, -2)},
        {"cyclic permutation (zero diagonal needs pivoting)",
         CMatrix(0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0),
         CMatrix(0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)},
        // Without pivoting the 1e-20 pivot wipes out the answer.
        {"tiny leading pivot", CMatrix(1e-20, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
         CMatrix(-1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        // Small but perfectly conditioned: an absolute determinant threshold
        // would wrongly call this singular.
        {"uniformly tiny", CMatrix(1e-5, 0, 0, 0, 0, 1e-5, 0, 0, 0, 0, 1e-5, 0, 0, 0, 0, 1e-5),
         CMatrix(1e5, 0, 0, 0, 0, 1e5, 0, 0, 0, 0, 1e5, 0, 0, 0, 0, 1e5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CMatrix inv = c.m.getInverse();
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) {
                const double e = c.inverse.at(r, col);
                // The tolerance grows with the expected value but never drops below 1e-12. For the
                // entries of 1e5 it is 1e-7, as a fixed 1e-12 would be finer than a double can
                // resolve there.
                EXPECT_NEAR(inv.at(r, col), e, 1e-12 * std::max(1.0, std::fabs(e)));
            }
        // Both orders are multiplied out, which checks the inverse independently of the table.
        expectMatrixNear(c.m * inv, CMatrix(), 1e-12);
        expectMatrixNear(inv * c.m, CMatrix(), 1e-12);
    }
}

TEST(CMatrixTest, SingularMatrixThrows) {
    struct Case {
        const char* name;
        CMatrix m;
    };
    // The size of the determinant cannot decide these cases. The last one has a determinant of
    // about -5e-15 and must be refused, while the uniformly tiny matrix of the inverse test has
    // 1e-20 and must be inverted. In 1..16, row 0 - 2 * row 1 + row 2 is zero.
    const Case cases[] = {
        {"zero", CMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
        {"row 2 = 2 * row 0", CMatrix(1, 2, 3, 4, 0, 1, 0, 0, 2, 4, 6, 8, 0, 0, 0, 1)},
        {"1..16 (rank 2)", oneToSixteen()},
        {"projection onto xy", CMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
        {"rank deficient up to rounding",
         CMatrix(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9 + 1e-15, 0, 0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.m.getInverse(), QException);
    }
}

TEST(CMatrixTest, ProductsMatchHandWorkedValues) {
    // The first element is 1*2 + 2*0 + 3*1 + 4*0 = 5. With the factors swapped it would be 2*1 +
    // 1*9 = 11, so the order of multiplication is tested too.
    const CMatrix b(2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 0, 1, 0, 2, 1, 0);
    expectMatrixNear(oneToSixteen() * b,
                     CMatrix(5, 10, 5, 9, 17, 22, 13, 25, 29, 34, 21, 41, 41, 46, 29, 57), 0.0);

    struct Case {
        const char* name;
        CMatrix m;
        CVector v, expected;
    };
    // Vectors are columns on the right of the matrix, and w takes part: the first component of the
    // general case is 2*1 + 5*-2 + 1*3 + 2*-1 = -7. This is why a translation moves w = 1 and
    // leaves w = 0 alone.
    const Case cases[] = {
        {"general",
         CMatrix(2, 5, 1, 2, 1, 2, 0, 1, 0, 1, 3, 5, 1, 5, 4, 3),
         {1, -2, 3, -1},
         {-7, -4, 2, 0}},
        {"translation moves a point", CMatrix::translation(1, 2, 3), {4, 5, 6, 1}, {5, 7, 9, 1}},
        {"translation keeps a direction",
         CMatrix::translation(1, 2, 3),
         {4, 5, 6, 0},
         {4, 5, 6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectVectorNear(c.m * c.v, c.expected, 0.0);
    }
}

TEST(CMatrixTest, RotationIsRightHandedAboutANormalisedAxis) {
    struct Case {
        const char* name;
        double angle;
        CVector axis; // unnormalised on purpose
        CMatrix expected;
    };
    // Each column of an expected matrix is the image of one axis. About z, column 0 is (0, 1, 0),
    // so x goes to y; a left-handed rotation would flip the signs of the two sines.
    const Case cases[] = {
        {"90 deg about z: x -> y",
         kPi / 2,
         {0, 0, 5},
         CMatrix(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)},
        {"90 deg about x: y -> z",
         kPi / 2,
         {3, 0, 0},
         CMatrix(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
        {"90 deg about y: z -> x",
         kPi / 2,
         {0, 0.5, 0},
         CMatrix(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1)},
        {"120 deg about the diagonal cycles x -> y -> z",
         2 * kPi / 3,
         {1, 1, 1},
         CMatrix(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1)},
        {"half turn about (1, 1, 0) swaps x and y",
         kPi,
         {2, 2, 0},
         CMatrix(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact equality is out of reach, because kPi is rounded and cos(kPi / 2) comes out near
        // 6e-17 instead of 0.
        expectMatrixNear(CMatrix::rotation(c.angle, c.axis), c.expected, 1e-15);
    }
}

// ---------------------------------------------------------------- CArcBall

namespace {

// R Rᵀ = I, det = +1 and an untouched homogeneous row and column.
void expectRotation(const CMatrix& r, double tol) {
    expectMatrixNear(r * r.getTranspose(), CMatrix(), tol);
    const CVector c0(r.at(0, 0), r.at(1, 0), r.at(2, 0));
    const CVector c1(r.at(0, 1), r.at(1, 1), r.at(2, 1));
    const CVector c2(r.at(0, 2), r.at(1, 2), r.at(2, 2));
    // (c0 x c1) . c2 is the determinant of the upper 3 x 3 part. A reflection also passes the
    // transpose test above, but gives -1 here.
    EXPECT_NEAR(dot(crossProduct(c0, c1), c2), 1.0, tol);
    for (int i = 0; i < 3; ++i) {
        // Compared exactly, without tol: rounding may disturb the 3 x 3 part, but the homogeneous
        // entries must stay 0 and 1 after any number of products.
        EXPECT_EQ(r.at(3, i), 0.0);
        EXPECT_EQ(r.at(i, 3), 0.0);
    }
    EXPECT_EQ(r.at(3, 3), 1.0);
}

using Step = std::function<void(CArcBall&)>;

// Packs one complete drag into a step that can be stored in a table. The coordinates are captured
// by value because the step runs after this function has returned. It stops at the midpoint on the
// way, so the result must depend on the last position and not on adding up the moves wrongly.
Step dragStep(double x0, double y0, double x1, double y1) {
    return [=](CArcBall& ball) {
        ball.beginDrag(x0, y0);
        ball.drag(0.5 * (x0 + x1), 0.5 * (y0 + y1));
        ball.drag(x1, y1);
        ball.endDrag();
    };
}

Step rotateStep(double angle, CVector axis) {
    return [=](CArcBall& ball) { ball.rotate(angle, axis); };
}

} // namespace

TEST(CArcBallTest, StartsAndResetsToIdentity) {
    CArcBall ball;
    EXPECT_FALSE(ball.isDragging());
    expectMatrixNear(ball.objectRotation(), CMatrix(), 0.0);
    expectMatrixNear(ball.getRotatonMatrix(), CMatrix(), 0.0);

    // reset() is called in the middle of a drag, so it has to drop both the rotation and the drag
    // itself.
    ball.beginDrag(0.1, 0.2);
    EXPECT_TRUE(ball.isDragging());
    ball.drag(-0.7, 0.4);
    ball.reset();
    EXPECT_FALSE(ball.isDragging());
    expectMatrixNear(ball.objectRotation(), CMatrix(), 0.0);
    ball.drag(0.9, 0.0); // no drag in progress after reset: ignored
    expectMatrixNear(ball.objectRotation(), CMatrix(), 0.0);
}

// Where the object's front point (0, 0, 1) ends up after a sequence of drags
// and scripted rotations, in view space.
TEST(CArcBallTest, DragsAndRotationsTurnTheObjectAsSeen) {
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        std::vector<Step> steps;
        CVector expectedFront;
    };
    // "Right, then up" first gives (0.6, 0, 0.8). The second arc has cosine 0.8 and sine 0.6 and
    // turns about the view's x axis, so x stays 0.6, y becomes 0.6 * 0.8 = 0.48 and z becomes 0.8
    // * 0.8 = 0.64.
    const Case cases[] = {
        // The ball point under the mouse follows the mouse: (0, 0, 1) goes to
        // the ball point over (0.6, 0).
        {"drag right", {dragStep(0, 0, 0.6, 0)}, {0.6, 0, 0.8}},
        {"drag up (y is up)", {dragStep(0, 0, 0, 0.6)}, {0, 0.6, 0.8}},
        {"drag beyond the ball stops at its rim", {dragStep(0, 0, 3, 0)}, {1, 0, 0}},
        // Twice the arc whose cosine is 0.8: (sin 2a, 0, cos 2a).
        {"two drags right", {dragStep(0, 0, 0.6, 0), dragStep(0, 0, 0.6, 0)}, {0.96, 0, 0.28}},
        // The second drag acts in view space, on top of the first.
        {"right, then up", {dragStep(0, 0, 0.6, 0), dragStep(0, 0, 0, 0.6)}, {0.6, 0.48, 0.64}},
        {"rotate 90 deg about y", {rotateStep(kPi / 2, {0, 1, 0})}, {1, 0, 0}},
        {"rotate 45 deg about -x tilts up", {rotateStep(kPi / 4, {-1, 0, 0})}, {0, h, h}},
        {"about y, then about z",
         {rotateStep(kPi / 2, {0, 1, 0}), rotateStep(kPi / 2, {0, 0, 1})},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArcBall ball;
        for (const Step& step : c.steps)
            step(ball);
        const CVector front(0, 0, 1, 0);
        expectVectorNear(ball.objectRotation() * front, c.expectedFront, 1e-12);
        // The same answer must come from the other accessor once inverted; the product below then
        // checks the pair over the whole matrix and not just for this one vector.
        expectVectorNear(ball.getRotatonMatrix().getInverse() * front, c.expectedFront, 1e-12);
        expectMatrixNear(ball.getRotatonMatrix() * ball.objectRotation(), CMatrix(), 1e-12);
    }
}

TEST(CArcBallTest, BallPointUnderTheMouseFollowsTheMouse) {
    // The ball point over (x, y): on the front hemisphere, or on the rim outside.
    auto ballPoint = [](double x, double y) {
        const double r2 = x * x + y * y;
        // The centre takes the first branch, so the division by the radius never meets zero. At r2
        // = 1 both formulas agree on z = 0.
        return r2 < 1 ? CVector(x, y, std::sqrt(1 - r2)) : CVector(x, y, 0) * (1 / std::sqrt(r2));
    };
    struct Case {
        double x0, y0, x1, y1;
    };
    // For opposite rim points the cross product of start and end is zero and gives no axis. Any
    // half turn that carries one point to the other is accepted.
    const Case cases[] = {
        {0.3, 0.2, -0.1, 0.5},
        {-0.8, -0.5, 0.6, 0.6}, // starts outside the ball
        {0.9, -0.1, -0.4, -0.85},
        {1, 0, -1, 0}, // opposite rim points: a half turn
        {0, -2, 0, 2}, // the same, from outside the ball
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x0 << ", " << c.y0 << " -> " << c.x1 << ", " << c.y1);
        CArcBall ball;
        ball.beginDrag(c.x0, c.y0);
        ball.drag(0.7, -0.6); // the path within one drag must not matter
        ball.drag(c.x1, c.y1);
        expectVectorNear(ball.objectRotation() * ballPoint(c.x0, c.y0), ballPoint(c.x1, c.y1),
                         1e-12);
        // Sending one point to the right place does not prove a rotation, as a skewed or scaled
        // matrix could do that too.
        expectRotation(ball.objectRotation(), 1e-12);
        // Back where the drag began: no rotation left, whatever the path.
        ball.drag(c.x0, c.y0);
        expectMatrixNear(ball.objectRotation(), CMatrix(), 1e-12);
    }
}

TEST(CArcBallTest, RotateDuringDragContinuesFromTheNewRotation) {
    CArcBall ball;
    ball.beginDrag(0, 0);
    ball.drag(0.6, 0);
    // Rotating during a drag must move the drag's starting point and starting rotation to the
    // present ones. Measured from the old start, the next drag(0.6, 0) would either lose the
    // quarter turn or apply the arc a second time.
    ball.rotate(kPi / 2, CVector(0, 0, 1));
    ball.drag(0.6, 0); // mouse did not move since the rotation: nothing changes
    ball.endDrag();
    // (0, 0, 1) -> (0.6, 0, 0.8) by the drag, then a quarter turn about z.
    expectVectorNear(ball.objectRotation() * CVector(0, 0, 1), CVector(0, 0.6, 0.8), 1e-12);
}

TEST(CArcBallTest, StaysARotationOverThousandsOfRandomDrags) {
    // The fixed seed makes runs repeatable with one build. The order in which function arguments
    // are evaluated is unspecified, so another compiler may pair the numbers differently; the
    // checks must hold for any sequence.
    std::mt19937 rng(12345);
    // The range reaches past the unit circle, so the positions fall both on the ball and outside
    // it.
    std::uniform_real_distribution<double> pos(-1.5, 1.5);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    CArcBall ball;
    for (int i = 0; i < 5000; ++i) {
        ball.beginDrag(pos(rng), pos(rng));
        for (int k = 0; k < 4; ++k)
            ball.drag(pos(rng), pos(rng));
        ball.endDrag();
        if (i % 10 == 0) ball.rotate(angle(rng), CVector(pos(rng), pos(rng), pos(rng)));
    }
    // Rounding errors may add up over 20000 moves and 500 rotations, hence 1e-9 here instead of
    // the 1e-12 used for single drags.
    expectRotation(ball.objectRotation(), 1e-9);
    expectRotation(ball.getRotatonMatrix(), 1e-9);
}
