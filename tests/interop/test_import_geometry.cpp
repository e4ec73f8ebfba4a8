// The geometry of importing posed pictures: the sphere through the camera
// centres, the spherical Delaunay triangulation of their directions and its
// levels, the resampling of a picture into a hemisphere image, and the .npy
// depth reader's checks.
#include "CameraSphere.h"
#include "CaptureDepth.h"
#include "DepthMapFile.h"
#include "HemisphereResampler.h"
#include "QException.h"
#include "SphereFit.h"
#include "SphericalTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace {

using Dir = std::array<double, 3>;

// The order is that of CameraSphere's positions, so indices into this list can be compared
// directly with the index lists of its levels.
std::vector<Dir> icosphere(int subdivisions) {
    std::vector<Dir> out;
    const CameraSphere sphere(subdivisions);
    for (const Vec3& p : sphere.positions())
        out.push_back({p.x, p.y, p.z});
    return out;
}

// A spiral of near-even points: each step moves down z by 2/n, which gives each point an equal
// slice of area, and turns by the golden angle so that neighbouring turns do not line up.
std::vector<Dir> fibonacci(int n) {
    std::vector<Dir> out;
    for (int i = 0; i < n; ++i) {
        // Taking slice middles keeps z strictly between -1 and 1, so the root never sees a
        // negative number and no point lands on a pole: n = 500 runs from 0.998 to -0.998.
        const double z = 1 - (2 * i + 1.0) / n, r = std::sqrt(1 - z * z);
        const double a = i * M_PI * (3 - std::sqrt(5.0));
        out.push_back({r * std::cos(a), r * std::sin(a), z});
    }
    return out;
}

// Triangles as sets of corners, turned so the smallest index comes first
// (the winding kept).
std::set<std::array<int32_t, 3>> canonical(const std::vector<int32_t>& t) {
    std::set<std::array<int32_t, 3>> out;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        std::array<int32_t, 3> c{t[i], t[i + 1], t[i + 2]};
        // Cyclic shifts keep the winding: {5, 2, 7} becomes {2, 7, 5}, while its mirror {5, 7, 2}
        // becomes {2, 5, 7} and so compares as different.
        while (c[0] != std::min({c[0], c[1], c[2]}))
            c = {c[1], c[2], c[0]};
        // A triangle listed twice collapses into one entry here; the edge counts in
        // expectDelaunayMesh are what expose it.
        out.insert(c);
    }
    return out;
}

Dir sub(const Dir& a, const Dir& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Dir cross(const Dir& a, const Dir& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Dir& a, const Dir& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Every triangle outward (counter-clockwise from outside, as the renderer culls
// back faces), every directed edge used once, and no camera inside another
// triangle's circumcap (the Delaunay property).
void expectDelaunayMesh(const std::vector<Dir>& d, const std::vector<int32_t>& t, bool closed) {
    std::map<std::pair<int32_t, int32_t>, int> edges;
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const Dir &a = d[size_t(t[i])], &b = d[size_t(t[i + 1])], &c = d[size_t(t[i + 2])];
        // Left unnormalised, so its length is twice the triangle's area and anything compared
        // along it has to be scaled by that length.
        const Dir n = cross(sub(b, a), sub(c, a));
        EXPECT_GT(dot(n, a), 0) << "triangle " << i / 3 << " is wound inwards";
        const double plane = dot(n, a);
        // On the unit sphere the circumcap is the part beyond the triangle's plane, so a direction
        // is inside it exactly when its dot product with n exceeds the plane's. The triangle's own
        // corners are tested too and match only up to rounding; the slack is multiplied by the
        // length of n to mean a distance of 1e-9 whatever the triangle's size.
        for (size_t k = 0; k < d.size(); ++k)
            EXPECT_LE(dot(n, d[k]), plane + 1e-9 * std::sqrt(dot(n, n)))
                << "camera " << k << " lies inside the cap of triangle " << i / 3;
        for (int k = 0; k < 3; ++k)
            ++edges[{t[i + size_t(k)], t[i + size_t(k + 1) % 3]}];
    }
    // Neighbours with the same winding run along their shared edge in opposite directions, so a
    // count above one means an overlapping or flipped triangle. Only a closed mesh must also hold
    // every reverse edge; an open one lacks them along its rim.
    for (const auto& [edge, count] : edges) {
        EXPECT_EQ(count, 1);
        if (closed) {
            EXPECT_TRUE(edges.count({edge.second, edge.first})) << "open edge in a closed mesh";
        }
    }
}

TEST(SphericalTriangulation, HullOfAnIcosphereIsItsMesh) {
    for (int s = 0; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const std::vector<Dir> d = icosphere(s);
        const std::vector<int32_t> hull = SphericalTriangulation::convexHull(d);
        expectDelaunayMesh(d, hull, true);
        const CameraSphere sphere(s);
        const std::vector<int32_t>& fine = sphere.levels().back();
        EXPECT_EQ(canonical(hull), canonical(fine));
        // With cameras all round there is no gap, so the coverage filter must drop nothing.
        EXPECT_EQ(canonical(SphericalTriangulation::coveredTriangles(d, hull)), canonical(fine));
    }
}

TEST(SphericalTriangulation, RigLayouts) {
    struct Case {
        const char* name;
        std::vector<Dir> directions;
        bool closed;
        double lowestCentroid; // no kept triangle's centre direction below this y
    };
    std::vector<Dir> upper, band, jittered;
    // The cut keeps corners above y = -0.02, but a centroid is shorter than 1 and normalising it
    // can push it lower. At y = -0.02 it meets the -0.05 limit only if its length is at least 0.4,
    // so wide triangles reaching across the open side can fail.
    for (const Dir& p : icosphere(3))
        if (p[1] > -0.02) upper.push_back(p);
    // The spiral's axis is z, so this band runs round z and its two openings are at the z poles,
    // unlike the hemisphere above, which is cut along y.
    for (const Dir& p : fibonacci(800))
        if (std::abs(p[2]) < 0.5) band.push_back(p);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.02);
    // The copy is deliberate, as the noise is added in place. The result is scaled back to unit
    // length because the cap test holds only for points on the sphere.
    for (Dir p : fibonacci(600)) {
        for (double& c : p)
            c += noise(random);
        const double l = std::sqrt(dot(p, p));
        jittered.push_back({p[0] / l, p[1] / l, p[2] / l});
    }
    const Case cases[] = {
        {"whole sphere, Fibonacci", fibonacci(500), true, -1},
        {"whole sphere, jittered", jittered, true, -1},
        {"upper hemisphere", upper, false, -0.05},
        {"band round the equator", band, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int32_t> kept = SphericalTriangulation::coveredTriangles(
            c.directions, SphericalTriangulation::convexHull(c.directions));
        expectDelaunayMesh(c.directions, kept, c.closed);
        std::set<int32_t> used(kept.begin(), kept.end());
        // Distinct points on a sphere are all corners of their hull, so a camera missing here was
        // lost by the coverage filter.
        EXPECT_EQ(used.size(), c.directions.size()) << "every camera is in a triangle";
        for (size_t i = 0; i + 2 < kept.size(); i += 3) {
            // The sum is not divided by three, since only its direction is used.
            Dir m{0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    m[size_t(j)] += c.directions[size_t(kept[i + size_t(k)])][size_t(j)];
            EXPECT_GE(m[1] / std::sqrt(dot(m, m)), c.lowestCentroid);
            // Three corners spaced evenly round the axis at z = 0.49 cancel sideways, so their
            // centre direction has z = 1: a triangle over a pole shows up although all its corners
            // are in the band. The check is tied to the case's name and stops running if that is
            // changed.
            if (std::string(c.name) == "band round the equator") {
                EXPECT_LT(std::abs(m[2] / std::sqrt(dot(m, m))), 0.5)
                    << "a triangle spans a pole cap";
            }
        }
    }
}

TEST(SphericalTriangulation, DirectionsWithoutVolumeAreRefused) {
    std::vector<Dir> ring;
    for (int i = 0; i < 36; ++i)
        ring.push_back({std::cos(i * M_PI / 18), 0, std::sin(i * M_PI / 18)});
    // The ring lies in the plane y = 0, and three points span a single triangle; neither encloses
    // a volume.
    const std::vector<Dir> cases[] = {ring, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const auto& d : cases)
        EXPECT_THROW(SphericalTriangulation::convexHull(d), QException);
}

TEST(SphericalTriangulation, LevelsAreFarthestPointSubsets) {
    const std::vector<Dir> d = icosphere(3); // 642
    const auto levels = SphericalTriangulation::levels(d);
    ASSERT_EQ(levels.size(), 3u); // 642, 160, 40 cameras
    const size_t expected[] = {40, 160, 642};
    for (size_t l = 0; l < levels.size(); ++l) {
        const std::set<int32_t> used(levels[l].begin(), levels[l].end());
        EXPECT_EQ(used.size(), expected[l]);
        // Euler's formula gives a closed triangulation of V corners 2V - 4 triangles: 76, 316 and
        // 1280 here.
        EXPECT_EQ(levels[l].size() / 3, 2 * expected[l] - 4) << "a closed triangulation";
        std::vector<Dir> subset;
        std::vector<int32_t> local;
        std::map<int32_t, int32_t> index;
        // Level indices refer to the full camera list. They are renumbered so that the cap test
        // sees only this level's cameras; those left out would lie inside its larger caps. The
        // comma operator reads the size before the push, so index and position agree.
        for (int32_t i : used)
            index[i] = int32_t(subset.size()), subset.push_back(d[size_t(i)]);
        for (int32_t i : levels[l])
            local.push_back(index[i]);
        expectDelaunayMesh(subset, local, true);
    }
    EXPECT_EQ(canonical(levels.back()), canonical(CameraSphere(3).levels().back()));
}

TEST(SphereFit, CentreAndRadius) {
    struct Case {
        const char* name;
        double noise;
        double tolerance;
    };
    const Case cases[] = {{"exact", 0, 1e-9}, {"noisy", 0.01, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(3);
        // A normal distribution needs a positive deviation, so the exact case passes 1 and never
        // draws from it.
        std::normal_distribution<double> noise(0, c.noise > 0 ? c.noise : 1);
        std::vector<Dir> centres;
        for (const Dir& p : fibonacci(100)) {
            const double r = 3 + (c.noise > 0 ? noise(random) : 0);
            // Leaving out the low side makes the plain average of the centres differ from the
            // sphere's centre, so averaging alone would not pass.
            if (p[1] > -0.2) centres.push_back({1 + r * p[0], 2 + r * p[1], 3 + r * p[2]});
        }
        const SphereFit fit = SphereFitting::fit(centres);
        EXPECT_NEAR(fit.center[0], 1, c.tolerance);
        EXPECT_NEAR(fit.center[1], 2, c.tolerance);
        EXPECT_NEAR(fit.center[2], 3, c.tolerance);
        EXPECT_NEAR(fit.radius, 3, c.tolerance);
        // The small addend leaves room for rounding when the noise is zero.
        EXPECT_LT(fit.deviation, c.noise * 5 + 1e-9);
    }
    std::vector<Dir> ring;
    for (int i = 0; i < 12; ++i)
        ring.push_back({std::cos(i * 0.5), std::sin(i * 0.5), 0});
    // Infinitely many spheres pass through one circle, so centres in a plane do not fix a fit.
    EXPECT_THROW(SphereFitting::fit(ring), QException);
    // With centre and radius given, the flat ring is accepted. Its points are 1 from the centre
    // against a radius of 2, and the gap of 1 is reported as 0.5, a fraction of the radius.
    const SphereFit given = SphereFitting::fit(ring, Dir{0, 0, 0}, 2.0);
    EXPECT_NEAR(given.deviation, 0.5, 1e-12);
}

// A light field camera's own pinhole as the source: resampling is exact, the
// picture comes back row-flipped (the file is bottom-up) and the depth as the
// fraction it was made from.
TEST(HemisphereResampler, OwnPinholeComesBackExactly) {
    constexpr int n = 32;
    const Dir v{0.48, 0.6, 0.64};
    const CameraMatrix m = CameraSphere::cameraMatrix(Vec3(v[0], v[1], v[2]));
    const PinholeCamera source = pinholeOfCaptureCamera(m, n);
    QImage picture(n, n, QImage::Format_RGBA8888_Premultiplied);
    DepthMap depth{n, n, std::vector<float>(n * n)};
    std::vector<double> fraction(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Alpha 255 makes premultiplying lossless, so the colours can be compared exactly
            // later.
            picture.setPixel(x, y, qRgba(x * 8, y * 8, (x * y) % 256, 255));
            const double t = 0.2 + 0.5 * x / n;
            fraction[size_t(y * n + x)] = t;
            // The cosine is taken at the pixel's centre, because the fraction and the z depth are
            // related per ray.
            depth.values[size_t(y * n + x)] = float(
                CaptureDepth::zDepthOfFraction(t, CaptureDepth::cosineToAxis(x + 0.5, y + 0.5, n)));
        }
    std::vector<uint8_t> color(3 * n * n);
    std::vector<float> t(n * n);
    HemisphereResampler::Target target;
    target.camera = HemisphereResampler::cameraFor(source, v);
    // The index k + k / 3 skips every fourth element (0, 1, 2, 4, 5, 6, 8, 9, 10), picking a 3x3
    // block out of rows of four.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(target.camera[size_t(k + k / 3)], m[size_t(k + k / 3)], 1e-6);
    target.size = n;
    target.background = {0.2f, 0.4f, 0.6f};
    // The target holds bare pointers, so both vectors must keep their size and outlive the
    // resample call.
    target.color = color.data();
    target.depthFloats = t.data();
    const auto counts =
        HemisphereResampler::resample(source, picture, depth, DepthKind::Z, 1.0, target);
    int inside = 0;
    for (int row = 0; row < n; ++row)
        for (int x = 0; x < n; ++x) {
            // Output row 0 is picture row 31. Output arrays are indexed by row, the source picture
            // and fractions by y.
            const int y = n - 1 - row;
            const double a = 2 * (x + 0.5) / n - 1, b = 2 * (y + 0.5) / n - 1;
            const uint8_t* c = &color[size_t(3 * (row * n + x))];
            // Pixel centres are mapped to -1..1 (x = 0 gives -0.96875). Outside the unit circle
            // there is no hemisphere direction, so depth is 1 and red is the background's 0.2 *
            // 255 = 51.
            if (a * a + b * b >= 1) {
                EXPECT_EQ(t[size_t(row * n + x)], 1.0f);
                EXPECT_EQ(c[0], 51);
                continue;
            }
            ++inside;
            const QRgb expected = picture.pixel(x, y);
            EXPECT_EQ(c[0], qRed(expected)) << x << "," << y;
            EXPECT_EQ(c[1], qGreen(expected));
            EXPECT_EQ(c[2], qBlue(expected));
            EXPECT_NEAR(t[size_t(row * n + x)], fraction[size_t(y * n + x)], 1e-5);
        }
    // Every source pixel has a depth, so each pixel within the circle must count as object.
    EXPECT_EQ(counts.object, inside);
}

TEST(NpyDepth, HeaderAndSizesAreChecked) {
    // The value count and width are separate from the header text, so a case can make the two
    // disagree.
    auto npy = [](const char* descr, const char* order, const char* shape, int values,
                  int bytesEach, float first = 1.5f) {
        QByteArray header = QStringLiteral("{'descr': '%1', 'fortran_order': %2, 'shape': %3, }")
                                .arg(descr, order, shape)
                                .toLatin1();
        header.append('\n');
        // The explicit length is needed because the version bytes include a zero, which would end
        // a C string early.
        QByteArray b("\x93NUMPY\x01\x00", 8);
        // The header length is two bytes, low byte first.
        b.append(char(header.size() & 0xff)).append(char(header.size() >> 8)).append(header);
        for (int i = 0; i < values; ++i) {
            if (bytesEach == 4) {
                // Only the first value varies, so a single bad depth among good ones has to be
                // noticed.
                const float f = i == 0 ? first : 2.0f;
                b.append(reinterpret_cast<const char*>(&f), 4);
            } else {
                const double d = i == 0 ? first : 2.0;
                b.append(reinterpret_cast<const char*>(&d), 8);
            }
        }
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error; // nullptr: reads
    };
    // The shape is rows first, so (3, 4) matches a picture 4 wide and 3 high. "Cut short" has 44
    // of the 48 bytes needed, "huge shape" exceeds a signed 32-bit integer, and "header past the
    // end" announces 65535 bytes in an 18-byte file.
    const Case cases[] = {
        {"float32", npy("<f4", "False", "(3, 4)", 12, 4), nullptr},
        {"float64 with a channel", npy("<f8", "False", "(3, 4, 1)", 12, 8), nullptr},
        {"NaN is no depth", npy("<f4", "False", "(3, 4)", 12, 4, NAN), nullptr},
        {"big-endian", npy(">f4", "False", "(3, 4)", 12, 4), "little-endian"},
        {"integers", npy("<u2", "False", "(3, 4)", 12, 4), "float32"},
        {"Fortran order", npy("<f4", "True", "(3, 4)", 12, 4), "Fortran"},
        {"another size", npy("<f4", "False", "(4, 3)", 12, 4), "4x3"},
        {"three channels", npy("<f4", "False", "(3, 4, 3)", 36, 4), "shape"},
        {"cut short", npy("<f4", "False", "(3, 4)", 11, 4), "bytes"},
        {"huge shape", npy("<f4", "False", "(3000000000, 4)", 12, 4), "shape"},
        {"negative depth", npy("<f4", "False", "(3, 4)", 12, 4, -1.0f), "out of range"},
        {"infinite depth", npy("<f4", "False", "(3, 4)", 12, 4, INFINITY), "out of range"},
        {"not numpy", QByteArray("PK\x03\x04 not an array at all"), "NumPy"},
        {"header past the end", QByteArray("\x93NUMPY\x01\x00\xff\xff{'descr'", 18), "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error) {
            const DepthMap map = DepthMapFile::parseNpy(c.bytes, 4, 3);
            EXPECT_EQ(map.values.size(), 12u);
            // This element is not the first, so it is 2 in the NaN case as well.
            EXPECT_EQ(map.at(1, 0), 2.0f);
            continue;
        }
        // A plain try block is used because the message matters too: each file must be refused for
        // its own reason, not merely refused.
        try {
            DepthMapFile::parseNpy(c.bytes, 4, 3);
            ADD_FAILURE() << "read";
        } catch (const QException& e) {
            EXPECT_NE(e.message().indexOf(QLatin1String(c.error)), -1) << e.message().toStdString();
        }
    }
}

} // namespace
