#include "DemoScene.h"

#include <QColor>
#include <QImage>

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;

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
    std::vector<CaptureModel> result;
    result.push_back(std::move(model));
    result.push_back(std::move(front));
    return result;
}

} // namespace DemoScene
