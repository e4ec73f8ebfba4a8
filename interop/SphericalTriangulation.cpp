/*
 * Meshes camera directions on the unit sphere at several levels of detail. levels() decides how
 * many cameras each level gets, takes them as a prefix of farthestPointOrder(), wraps them with
 * convexHull() and drops oversized triangles with coveredTriangles(). convexHull() starts a Hull
 * with a tetrahedron and feeds it the other points one at a time, while Hull keeps its faces and a
 * map of directed edges in step. Triangles travel as flat lists of indices into the full direction
 * list, whatever subset was meshed.
 */
#include "SphericalTriangulation.h"

#include "QException.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace {

using Vec = SphericalTriangulation::Direction;

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double length(const Vec& a) {
    return std::sqrt(dot(a, a));
}

uint64_t edgeKey(int32_t from, int32_t to) {
    return (uint64_t(uint32_t(from)) << 32) | uint32_t(to);
}

// Incremental hull: each point removes the faces it sees and joins the horizon
// to itself. A point sees a face when it lies above the face's plane by more
// than rounding; points on a face's circumcircle (co-spherical, a Delaunay tie)
// see none of that face and fill the tie with triangles of their own.
class Hull {
public:
    explicit Hull(const std::vector<Vec>& p) : m_p(p) {}

    struct Face {
        int32_t v[3];
        Vec normal;
        // Removed faces stay in m_faces with this cleared, so the face indices held in m_edges
        // stay valid.
        bool alive = true;
    };

    // The winding gives the outward normal (b − a) × (c − a). The neighbour across an edge runs it
    // the other way, so both faces can be found from one edge.
    void addFace(int32_t a, int32_t b, int32_t c) {
        Face f{{a, b, c},
               cross(sub(m_p[size_t(b)], m_p[size_t(a)]), sub(m_p[size_t(c)], m_p[size_t(a)])),
               true};
        const int32_t index = int32_t(m_faces.size());
        m_faces.push_back(f);
        for (int k = 0; k < 3; ++k)
            m_edges[edgeKey(f.v[k], f.v[(k + 1) % 3])] = index;
    }

    bool sees(const Face& f, int32_t point) const {
        const double height = dot(f.normal, sub(m_p[size_t(point)], m_p[size_t(f.v[0])]));
        return height > 1e-12 * length(f.normal);
    }

    void add(int32_t point) {
        std::vector<int32_t> visible;
        for (size_t i = 0; i < m_faces.size(); ++i)
            if (m_faces[i].alive && sees(m_faces[i], point)) visible.push_back(int32_t(i));
        if (visible.empty()) return; // inside or on the hull: a repeated direction
        // The visible faces are all marked dead before the horizon is gathered; otherwise an edge
        // between two of them would pass for a border.
        for (int32_t i : visible)
            m_faces[size_t(i)].alive = false;
        std::vector<std::array<int32_t, 2>> horizon;
        for (int32_t i : visible) {
            const Face& f = m_faces[size_t(i)];
            for (int k = 0; k < 3; ++k) {
                const int32_t a = f.v[k], b = f.v[(k + 1) % 3];
                const auto twin = m_edges.find(edgeKey(b, a));
                if (twin != m_edges.end() && m_faces[size_t(twin->second)].alive)
                    horizon.push_back({a, b});
            }
        }
        // Dead faces give up their edges before the new faces claim them: a horizon edge a to b is
        // registered again by the face a, b, point. The index check spares an entry that another
        // face holds.
        for (int32_t i : visible) {
            const Face& f = m_faces[size_t(i)];
            for (int k = 0; k < 3; ++k) {
                const auto e = m_edges.find(edgeKey(f.v[k], f.v[(k + 1) % 3]));
                if (e != m_edges.end() && e->second == i) m_edges.erase(e);
            }
        }
        for (const auto& e : horizon)
            addFace(e[0], e[1], point);
    }

    std::vector<int32_t> triangles() const {
        std::vector<int32_t> out;
        for (const Face& f : m_faces)
            if (f.alive) out.insert(out.end(), {f.v[0], f.v[1], f.v[2]});
        return out;
    }

private:
    const std::vector<Vec>& m_p;
    std::vector<Face> m_faces;
    std::unordered_map<uint64_t, int32_t> m_edges;
};

} // namespace

namespace SphericalTriangulation {

std::vector<int32_t> convexHull(const std::vector<Direction>& directions,
                                const std::vector<int32_t>& subset) {
    std::vector<int32_t> order = subset;
    if (order.empty()) {
        order.resize(directions.size());
        std::iota(order.begin(), order.end(), 0);
    }
    const auto noVolume = [&]() {
        return QException(QStringLiteral("the %1 camera directions lie on one circle (a ring of "
                                         "cameras?): a light field needs cameras spread over the "
                                         "sphere")
                              .arg(order.size()));
    };
    if (order.size() < 4) throw noVolume();
    // A first tetrahedron of far-apart points: the first, the farthest from it,
    // the farthest from their line, the farthest from their plane.
    const Vec& p0 = directions[size_t(order[0])];
    // Positions in `order`, not direction indices. Zero means none found, since position 0 is p0
    // and the searches start at 1.
    size_t i1 = 0, i2 = 0, i3 = 0;
    double best = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        const double d = length(sub(directions[size_t(order[i])], p0));
        if (d > best) best = d, i1 = i;
    }
    const Vec& p1 = directions[size_t(order[i1])];
    best = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        const double d = length(cross(sub(p1, p0), sub(directions[size_t(order[i])], p0)));
        if (d > best) best = d, i2 = i;
    }
    const Vec& p2 = directions[size_t(order[i2])];
    const Vec n = cross(sub(p1, p0), sub(p2, p0));
    best = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        const double d = std::abs(dot(n, sub(directions[size_t(order[i])], p0)));
        if (d > best) best = d, i3 = i;
    }
    // `best` is a distance times length(n), so this refuses points that all lie within 1e-9 of the
    // first three's plane.
    if (i1 == 0 || i2 == 0 || i3 == 0 || best < 1e-9 * length(n)) throw noVolume();
    Hull hull(directions);
    int32_t a = order[0], b = order[i1], c = order[i2], d = order[i3];
    // Swapping turns the face over, so that its normal points away from d; the three faces around
    // d then face outward too.
    if (dot(n, sub(directions[size_t(d)], p0)) > 0) std::swap(b, c); // d below face a b c
    hull.addFace(a, b, c);
    hull.addFace(a, d, b);
    hull.addFace(b, d, c);
    hull.addFace(c, d, a);
    // The rest in a fixed shuffled order, so that an ordered input (rows of a
    // grid) does not make every insertion see most faces.
    std::vector<int32_t> rest;
    for (size_t i = 1; i < order.size(); ++i)
        if (i != i1 && i != i2 && i != i3) rest.push_back(order[i]);
    // The fixed seed makes the same input give the same triangles. The shuffle uses the upper
    // bits, as the low bits of such a generator repeat with short periods.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    for (size_t i = rest.size(); i > 1; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(rest[i - 1], rest[size_t((state >> 33) % i)]);
    }
    for (int32_t p : rest)
        hull.add(p);
    return hull.triangles();
}

double capRadius(const Direction& a, const Direction& b, const Direction& c) {
    // For the three unit axes n is (1, 1, 1) and the cosine 1/√3 ≈ 0.577, a cap of about 54.7°. A
    // plane with the origin on its outer side gives more than 90°.
    const Vec n = cross(sub(b, a), sub(c, a));
    const double l = length(n);
    // A triangle without area gets the widest radius, π, which is above kMaxCapDegrees, so
    // coveredTriangles() drops it.
    if (l == 0) return M_PI;
    // The plane's distance from the centre is the cosine of the cap's radius.
    return std::acos(std::clamp(dot(n, a) / l, -1.0, 1.0));
}

std::vector<int32_t> coveredTriangles(const std::vector<Direction>& directions,
                                      const std::vector<int32_t>& hull) {
    std::vector<double> caps;
    for (size_t t = 0; t + 2 < hull.size(); t += 3)
        caps.push_back(capRadius(directions[size_t(hull[t])], directions[size_t(hull[t + 1])],
                                 directions[size_t(hull[t + 2])]));
    if (caps.empty()) return {};
    std::vector<double> sorted = caps;
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    // A median of 10° gives a limit of 30°; a median of 40° would give 120° and is held to 80°.
    const double limit =
        std::min(kCapMedianFactor * sorted[sorted.size() / 2], kMaxCapDegrees * M_PI / 180.0);
    std::vector<int32_t> out;
    for (size_t t = 0; t < caps.size(); ++t)
        if (caps[t] <= limit)
            out.insert(out.end(), hull.begin() + long(3 * t), hull.begin() + long(3 * t + 3));
    return out;
}

std::vector<int32_t> farthestPointOrder(const std::vector<Direction>& directions) {
    const size_t n = directions.size();
    std::vector<int32_t> order;
    if (n == 0) return order;
    // Squared distance from each direction to the closest one taken so far. Each round compares
    // with the newest pick alone, so the order costs n² steps.
    std::vector<double> nearest(n, 1e300);
    std::vector<bool> taken(n, false);
    int32_t next = 0;
    for (size_t k = 0; k < n; ++k) {
        order.push_back(next);
        taken[size_t(next)] = true;
        const Vec& p = directions[size_t(next)];
        // Starts below zero so that a repeat of a taken direction, at distance 0, can still be
        // chosen and no index is lost.
        double far = -1;
        int32_t farthest = -1;
        for (size_t i = 0; i < n; ++i) {
            if (taken[i]) continue;
            const Vec d = sub(directions[i], p);
            nearest[i] = std::min(nearest[i], dot(d, d));
            if (nearest[i] > far) far = nearest[i], farthest = int32_t(i);
        }
        if (farthest < 0) break;
        next = farthest;
    }
    return order;
}

std::vector<std::vector<int32_t>> levels(const std::vector<Direction>& directions,
                                         int minimumCameras) {
    std::vector<size_t> counts{directions.size()};
    // 1000 cameras with a minimum of 12 give 1000, 250, 62 and 15; 15 / 4 = 3 ends it. The floor
    // of 4 is the fewest convexHull() accepts.
    while (counts.back() / 4 >= size_t(std::max(minimumCameras, 4)))
        counts.push_back(counts.back() / 4);
    std::reverse(counts.begin(), counts.end());
    const std::vector<int32_t> order =
        counts.size() > 1 ? farthestPointOrder(directions) : std::vector<int32_t>{};
    std::vector<std::vector<int32_t>> out;
    for (size_t count : counts) {
        std::vector<int32_t> subset;
        // The finest level leaves the subset empty, which convexHull() reads as all directions.
        // Coarser levels are prefixes of one order, so each level contains the cameras of the one
        // before.
        if (count < directions.size()) subset.assign(order.begin(), order.begin() + long(count));
        out.push_back(coveredTriangles(directions, convexHull(directions, subset)));
    }
    return out;
}

} // namespace SphericalTriangulation
