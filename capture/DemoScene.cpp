#include "DemoScene.h"

#include <QColor>
#include <QImage>

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kPlateTile = 0.05; // side of one tile of the plate, before fitting

std::array<float, 3> f3(const Vec3& v) {
    return {float(v.x), float(v.y), float(v.z)};
}

// Checkers of eight hues around, white lines between every other checker and a
// finer checker band on the equator: colour at large scale, detail at small
// scale. The finest detail is sized to stay visible in camera images of about
// 100 pixels, where the ball spans some 40 pixels.
QImage demoTexture() {
    const int w = 512, h = 256;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int cx = x / 32, cy = y / 32;
            const int hue = (cx * 45) % 360;
            const bool odd = (cx + cy) % 2;
            QColor c = QColor::fromHsv(hue, odd ? 200 : 90, odd ? 230 : 160);
            if (x % 64 < 6 || y % 64 < 6) c = QColor(250, 250, 250);
            if ((x / 16 + y / 16) % 2 == 0 && cy == 3)
                c = c.darker(160); // finer pattern on the equator
            image.setPixel(x, y, c.rgb());
        }
    return image;
}

// Tiles of two stone tones with dark grout, one tile repeat of the plate's
// texture: fine enough to alias where the plate is seen at a grazing angle.
QImage plateTexture() {
    const int size = 64, tile = 16;
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool odd = (x / tile + y / tile) % 2;
            QColor c = odd ? QColor(215, 190, 140) : QColor(120, 140, 165);
            if (x % tile < 3 || y % tile < 3) c = QColor(120, 115, 115);
            image.setPixel(x, y, c.rgb());
        }
    return image;
}
} // namespace

namespace DemoScene {

CaptureModel::Mesh sphere(const Vec3& centre, double radius, int slices, int stacks) {
    CaptureModel::Mesh mesh;
    for (int j = 0; j <= stacks; ++j) {
        const double theta = kPi * j / stacks; // from the north pole (+y)
        for (int i = 0; i <= slices; ++i) {
            const double phi = 2.0 * kPi * i / slices;
            const Vec3 n(std::sin(theta) * std::cos(phi), std::cos(theta),
                         -std::sin(theta) * std::sin(phi));
            mesh.positions.push_back(f3(centre + n * radius));
            mesh.normals.push_back(f3(n));
            mesh.uvs.push_back({float(double(i) / slices), float(1.0 - double(j) / stacks)});
        }
    }
    const uint32_t row = uint32_t(slices + 1);
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const uint32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
            if (j > 0) mesh.triangles.push_back({a, c, b});
            if (j < stacks - 1) mesh.triangles.push_back({b, c, d});
        }
    return mesh;
}

CaptureModel::Mesh torus(const Vec3& centre, double majorRadius, double minorRadius, int segments,
                         int sides) {
    CaptureModel::Mesh mesh;
    for (int i = 0; i < segments; ++i) {
        const double phi = 2.0 * kPi * i / segments;
        const Vec3 radial(std::cos(phi), 0.0, std::sin(phi));
        const QColor hue = QColor::fromHsvF(double(i) / segments, 0.75, 0.95);
        for (int j = 0; j < sides; ++j) {
            const double psi = 2.0 * kPi * j / sides;
            const Vec3 n = radial * std::cos(psi) + Vec3(0.0, std::sin(psi), 0.0);
            mesh.positions.push_back(f3(centre + radial * majorRadius + n * minorRadius));
            mesh.normals.push_back(f3(n));
            mesh.colors.push_back({float(hue.redF()), float(hue.greenF()), float(hue.blueF())});
        }
    }
    for (int i = 0; i < segments; ++i)
        for (int j = 0; j < sides; ++j) {
            const uint32_t a = i * sides + j, b = ((i + 1) % segments) * sides + j;
            const uint32_t c = i * sides + (j + 1) % sides,
                           d = ((i + 1) % segments) * sides + (j + 1) % sides;
            mesh.triangles.push_back({a, c, b});
            mesh.triangles.push_back({b, c, d});
        }
    mesh.diffuse = {1.0f, 1.0f, 1.0f};
    return mesh;
}

CaptureModel::Mesh box(const Vec3& centre, const Vec3& h) {
    CaptureModel::Mesh mesh;
    const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            const Vec3 n = axes[axis] * sign;
            const Vec3 s = axes[(axis + 1) % 3], t = axes[(axis + 2) % 3];
            // s × t = the axis, so (s, t) runs counter-clockwise seen from +axis.
            const Vec3 u = sign > 0 ? s : t, v = sign > 0 ? t : s;
            const uint32_t base = uint32_t(mesh.positions.size());
            const Vec3 scale(h.x, h.y, h.z);
            auto corner = [&](double a, double b) {
                const Vec3 p = n + u * a + v * b;
                mesh.positions.push_back(
                    f3(centre + Vec3(p.x * scale.x, p.y * scale.y, p.z * scale.z)));
                mesh.normals.push_back(f3(n));
            };
            corner(-1, -1);
            corner(1, -1);
            corner(1, 1);
            corner(-1, 1);
            mesh.triangles.push_back({base, base + 1, base + 2});
            mesh.triangles.push_back({base, base + 2, base + 3});
        }
    return mesh;
}

CaptureModel::Mesh rod(const Vec3& from, const Vec3& to, double radius, int sides) {
    CaptureModel::Mesh mesh;
    const Vec3 axis = (to - from).normalized();
    // Any unit vector not along the axis gives the two directions around it.
    const Vec3 helper = std::abs(axis.y) < 0.9 ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 s = cross(axis, helper).normalized(), t = cross(axis, s);
    for (int i = 0; i < sides; ++i) {
        const double a = 2.0 * kPi * i / sides;
        const Vec3 n = s * std::cos(a) + t * std::sin(a);
        for (const Vec3& end : {from, to}) {
            mesh.positions.push_back(f3(end + n * radius));
            mesh.normals.push_back(f3(n));
        }
    }
    for (int i = 0; i < sides; ++i) {
        const uint32_t a = 2 * i, b = a + 1, c = 2 * ((i + 1) % sides), d = c + 1;
        mesh.triangles.push_back({a, c, b});
        mesh.triangles.push_back({b, c, d});
    }
    // Flat caps, each a fan around its centre.
    for (int end = 0; end < 2; ++end) {
        const Vec3 n = end ? axis : -axis;
        const uint32_t centre = uint32_t(mesh.positions.size());
        mesh.positions.push_back(f3(end ? to : from));
        mesh.normals.push_back(f3(n));
        for (int i = 0; i < sides; ++i) {
            mesh.positions.push_back(mesh.positions[size_t(2 * i + end)]);
            mesh.normals.push_back(f3(n));
        }
        for (int i = 0; i < sides; ++i) {
            const uint32_t a = centre + 1 + i, b = centre + 1 + (i + 1) % sides;
            mesh.triangles.push_back(end ? std::array<uint32_t, 3>{centre, a, b}
                                         : std::array<uint32_t, 3>{centre, b, a});
        }
    }
    return mesh;
}

CaptureModel::Mesh disc(const Vec3& centre, double radius, int segments, double uvScale) {
    CaptureModel::Mesh mesh;
    auto vertex = [&](double x, double z) {
        mesh.positions.push_back(f3(centre + Vec3(x, 0.0, z)));
        mesh.normals.push_back({0.0f, 1.0f, 0.0f});
        mesh.uvs.push_back({float(x * uvScale), float(z * uvScale)});
    };
    vertex(0.0, 0.0);
    for (int i = 0; i < segments; ++i) {
        const double a = 2.0 * kPi * i / segments;
        vertex(radius * std::cos(a), -radius * std::sin(a));
    }
    for (int i = 0; i < segments; ++i)
        mesh.triangles.push_back({0, uint32_t(1 + i), uint32_t(1 + (i + 1) % segments)});
    return mesh;
}

CaptureModel make() {
    std::vector<CaptureModel> parts = layers();
    CaptureModel model = std::move(parts[0]);
    for (CaptureModel::Mesh& mesh : parts[1].meshes)
        model.meshes.push_back(std::move(mesh));
    return model;
}

std::vector<CaptureModel> layers() {
    CaptureModel model;
    CaptureModel::Mesh ball = sphere(Vec3(0.0, 0.05, -0.08), 0.34, 96, 48);
    ball.diffuse = {1.0f, 1.0f, 1.0f};
    ball.texture = CaptureModel::makeTexture(demoTexture());
    model.meshes.push_back(std::move(ball));

    CaptureModel::Mesh ring = torus(Vec3(0.0, -0.22, 0.22), 0.2, 0.065, 64, 24);
    model.meshes.push_back(std::move(ring));

    CaptureModel front;
    const struct {
        Vec3 centre, half;
        std::array<float, 3> colour;
    } boxes[] = {{{0.36, 0.22, 0.22}, {0.07, 0.07, 0.07}, {0.9f, 0.25f, 0.2f}},
                 {{-0.38, 0.18, 0.2}, {0.05, 0.12, 0.05}, {0.25f, 0.8f, 0.3f}},
                 {{0.05, 0.42, 0.2}, {0.1, 0.03, 0.1}, {0.3f, 0.4f, 0.95f}}};
    for (const auto& b : boxes) {
        CaptureModel::Mesh cube = box(b.centre, b.half);
        cube.diffuse = b.colour;
        front.meshes.push_back(std::move(cube));
    }
    // Thin parts, 2½ to 3½ capture pixels across in 128-pixel images (twice
    // that at 256) seen from as far as the scene's centre: a line from the
    // green to the red box just in front of the ball, a post from the plate
    // through the ring to the blue box, a stay from the green box down to the
    // plate. Mid tones: thinner or brighter parts turn into broken lines in the
    // light field.
    const struct {
        Vec3 from, to;
        double radius;
        std::array<float, 3> colour;
    } rods[] = {{{-0.38, 0.27, 0.2}, {0.36, 0.27, 0.22}, 0.021, {0.75f, 0.45f, 0.2f}},
                {{0.0, -0.29, 0.29}, {0.0, 0.4, 0.29}, 0.025, {0.45f, 0.5f, 0.65f}},
                {{-0.38, 0.1, 0.2}, {-0.36, -0.29, 0.05}, 0.017, {0.6f, 0.6f, 0.6f}}};
    for (const auto& r : rods) {
        CaptureModel::Mesh part = rod(r.from, r.to, r.radius, 12);
        part.diffuse = r.colour;
        front.meshes.push_back(std::move(part));
    }
    // A tiled plate under everything, seen edge-on from the cameras round the
    // equator; it stays inside the bounds of the rest, so the fit is unchanged.
    // It is in the layer of the rods that stand on it: parts of different
    // layers do not touch, so that no pixel is a tie between layers.
    CaptureModel::Mesh plate = disc(Vec3(0.0, -0.29, 0.03), 0.38, 96, 1.0 / (4 * kPlateTile));
    plate.diffuse = {1.0f, 1.0f, 1.0f};
    plate.texture = CaptureModel::makeTexture(plateTexture());
    front.meshes.push_back(std::move(plate));
    std::vector<CaptureModel> result;
    result.push_back(std::move(model));
    result.push_back(std::move(front));
    return result;
}

} // namespace DemoScene
