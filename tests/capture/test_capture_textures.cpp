// Models bring their colour in several ways: a texture file beside them in any
// format Qt's image plugins read (TGA here), a texture embedded in the file (a
// binary glTF), vertex colours, and material factors that multiply them. Each
// is written here as a small file, loaded with assimp and captured.
#include "CaptureModel.h"
#include "HemisphereProjection.h"
#include "LightFieldMaker.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Albedo = std::array<float, 3>;

// The texture's quarters: red, green on the top; blue, yellow below. Each
// quarter is several texels wide, so filtering stays within its colour.
const QRgb kTexels[2][2] = {{qRgb(255, 0, 0), qRgb(0, 255, 0)},
                            {qRgb(0, 0, 255), qRgb(255, 255, 0)}};
constexpr int kTextureSize = 8;
QRgb texel(int col, int row) {
    return kTexels[2 * row / kTextureSize][2 * col / kTextureSize];
}

// A square in the plane x = 0, |y|, |z| ≤ 0.4, facing +x; its quarters (top
// left, top right, bottom left, bottom right seen from +x with +y up and −z
// to the left) show the four texels. Seen from (1, 0, 0) at these points:
const Vec3 kQuarterPoints[4] = {{0, 0.2, -0.2}, {0, 0.2, 0.2}, {0, -0.2, -0.2}, {0, -0.2, 0.2}};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An uncompressed 24-bit TGA (version 2, which Qt's plugin reads), bottom row
// first as the format's default.
QByteArray tga() {
    QByteArray bytes(18, '\0');
    bytes[2] = 2; // true colour
    bytes[12] = kTextureSize;
    bytes[14] = kTextureSize;
    bytes[16] = 24;
    for (int row = kTextureSize - 1; row >= 0; --row)
        for (int col = 0; col < kTextureSize; ++col) {
            const QRgb c = texel(col, row);
            bytes.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        }
    bytes.append(QByteArray(8, '\0')).append("TRUEVISION-XFILE.", 18); // the version 2 footer
    return bytes;
}

// OBJ and MTL of the square textured with square.tga, Kd as given.
QString texturedObj(const QTemporaryDir& dir, const Albedo& kd) {
    const QString mtl = QStringLiteral("newmtl m\nKd %1 %2 %3\nmap_Kd square.tga\n")
                            .arg(kd[0])
                            .arg(kd[1])
                            .arg(kd[2]);
    const char* obj = "mtllib square.mtl\n"
                      "v 0 -0.4 -0.4\nv 0 -0.4 0.4\nv 0 0.4 0.4\nv 0 0.4 -0.4\n"
                      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                      "usemtl m\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";
    if (!writeFile(dir.filePath("square.tga"), tga()) ||
        !writeFile(dir.filePath("square.mtl"), mtl.toUtf8()) ||
        !writeFile(dir.filePath("square.obj"), obj))
        return {};
    return dir.filePath("square.obj");
}

// Four single-coloured quarters, colours given per vertex ("v x y z r g b"),
// of a white material.
QString vertexColoredObj(const QTemporaryDir& dir) {
    QString obj = QStringLiteral("mtllib white.mtl\nusemtl white\n");
    QTextStream out(&obj);
    for (int q = 0; q < 4; ++q) {
        const QRgb c = kTexels[q / 2][q % 2];
        // Apart by a small gap: assimp joins OBJ vertices at one position.
        const double y0 = q < 2 ? 0.01 : -0.4, z0 = q % 2 == 0 ? -0.4 : 0.01;
        for (const auto& [dy, dz] : {std::pair{0.0, 0.0}, {0.0, 0.39}, {0.39, 0.39}, {0.39, 0.0}})
            out << "v 0 " << y0 + dy << ' ' << z0 + dz << ' ' << qRed(c) / 255.0 << ' '
                << qGreen(c) / 255.0 << ' ' << qBlue(c) / 255.0 << '\n';
    }
    for (int q = 0; q < 4; ++q)
        out << "f " << 4 * q + 1 << ' ' << 4 * q + 2 << ' ' << 4 * q + 3 << "\nf " << 4 * q + 1
            << ' ' << 4 * q + 3 << ' ' << 4 * q + 4 << '\n';
    out.flush();
    const bool written = writeFile(dir.filePath("white.mtl"), "newmtl white\nKd 1 1 1\n") &&
                         writeFile(dir.filePath("colors.obj"), obj.toUtf8());
    return written ? dir.filePath("colors.obj") : QString();
}

// A binary glTF of the square with the texture embedded as a PNG, and a base
// colour factor.
QString embeddedGlb(const QTemporaryDir& dir, const Albedo& factor) {
    QImage image(kTextureSize, kTextureSize, QImage::Format_RGB32);
    for (int row = 0; row < kTextureSize; ++row)
        for (int col = 0; col < kTextureSize; ++col)
            image.setPixel(col, row, texel(col, row));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    QByteArray bin;
    auto appendFloats = [&](std::initializer_list<float> values) {
        for (float v : values)
            bin.append(reinterpret_cast<const char*>(&v), 4);
    };
    appendFloats({0, -0.4f, -0.4f, 0, -0.4f, 0.4f, 0, 0.4f, 0.4f, 0, 0.4f, -0.4f}); // 48 bytes
    appendFloats({0, 1, 1, 1, 1, 0, 0, 0}); // glTF's v runs down the image; 32 bytes
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        bin.append(reinterpret_cast<const char*>(&i), 2); // 12 bytes
    const int pngOffset = int(bin.size());
    bin.append(png);
    while (bin.size() % 4)
        bin.append('\0');

    const QString gltf =
        QStringLiteral(R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1},
                                    "indices": 2, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0},
                       "baseColorFactor": [%1, %2, %3, 1], "metallicFactor": 0}}],
        "textures": [{"source": 0}],
        "images": [{"bufferView": 3, "mimeType": "image/png"}],
        "buffers": [{"byteLength": %4}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                        {"buffer": 0, "byteOffset": 80, "byteLength": 12},
                        {"buffer": 0, "byteOffset": %5, "byteLength": %6}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                       "min": [0, -0.4, -0.4], "max": [0, 0.4, 0.4]},
                      {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                      {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}]})")
            .arg(factor[0])
            .arg(factor[1])
            .arg(factor[2])
            .arg(bin.size())
            .arg(pngOffset)
            .arg(png.size());
    QByteArray json = gltf.toUtf8();
    while (json.size() % 4)
        json.append(' ');
    QByteArray glb;
    auto appendWord = [&](uint32_t v) { glb.append(reinterpret_cast<const char*>(&v), 4); };
    appendWord(0x46546C67); // "glTF"
    appendWord(2);
    appendWord(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    appendWord(uint32_t(json.size()));
    appendWord(0x4E4F534A); // "JSON"
    glb.append(json);
    appendWord(uint32_t(bin.size()));
    appendWord(0x004E4942); // "BIN"
    glb.append(bin);
    return writeFile(dir.filePath("square.glb"), glb) ? dir.filePath("square.glb") : QString();
}

// The pixel of camera m (at v) that sees point p: where the line from v
// through p leaves the unit sphere, projected.
QPoint pixelSeeing(const CameraMatrix& m, const Vec3& v, const Vec3& p, int size) {
    const Vec3 d = p - v;
    const double a = dot(d, d), b = 2.0 * dot(v, d), c = dot(v, v) - 1.0;
    const Vec3 s = v + d * ((-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a));
    HemisphereProjection::TexCoord coord;
    if (!HemisphereProjection::project(m, s, &coord)) return {-1, -1};
    return {int(coord.u * size), int(coord.w * size)};
}

enum class Source { TgaTexture, EmbeddedTexture, VertexColors };

struct ColorCase {
    const char* name;
    Source source;
    Albedo factor;      // the material's diffuse or base colour (textured sources)
    Albedo quarters[4]; // the expected albedo of each quarter

    QString write(const QTemporaryDir& dir) const {
        switch (source) {
        case Source::TgaTexture:
            return texturedObj(dir, factor);
        case Source::EmbeddedTexture:
            return embeddedGlb(dir, factor);
        case Source::VertexColors:
            return vertexColoredObj(dir);
        }
        return {};
    }
};

class ModelColours : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ModelColours, CaptureInColourAtKnownPoints) {
    const ColorCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = c.write(dir);
    ASSERT_FALSE(path.isEmpty());
    CaptureModel model = CaptureModel::load(path);
    EXPECT_TRUE(model.warnings.isEmpty()) << model.warnings.join('\n').toStdString();
    const RayTracer tracer(std::move(model)); // already inside the sphere: not refitted
    LightFieldMaker::Settings settings;
    settings.subdivisions = 1;
    settings.width = settings.height = 32;
    LightFieldMaker maker(settings);
    const std::unique_ptr<LightField> field = maker.make({{&tracer, 0.0}});
    uint32_t camera = 0;
    while (std::fabs(field->parameterization.cameras[camera][2] - 1.0f) > 1e-6f)
        ++camera;
    const CameraMatrix& m = field->parameterization.cameras[camera];

    // One flat surface under one light: each pixel is its albedo times one
    // brightness, taken from the brightest channel seen (an albedo of 1).
    std::array<std::array<int, 3>, 4> seen{};
    int brightest = 0;
    for (int q = 0; q < 4; ++q) {
        const QPoint pixel = pixelSeeing(m, Vec3(1, 0, 0), kQuarterPoints[q], 32);
        ASSERT_TRUE(QRect(0, 0, 32, 32).contains(pixel));
        const uint8_t* rgb =
            field->imageSets[0]->images[camera].get() + 3 * (pixel.y() * 32 + pixel.x());
        for (int k = 0; k < 3; ++k) {
            seen[q][k] = rgb[k];
            brightest = std::max(brightest, int(rgb[k]));
        }
    }
    ASSERT_GT(brightest, 80);
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(seen[q][k], c.quarters[q][k] * brightest, 2.0)
                << "quarter " << q << " channel " << k;
}

const Albedo kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kYellow{1, 1, 0}, kBlack{0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Sources, ModelColours,
    ::testing::Values(
        ColorCase{"tga_texture", Source::TgaTexture, {1, 1, 1}, {kRed, kGreen, kBlue, kYellow}},
        ColorCase{"tga_texture_times_kd",
                  Source::TgaTexture,
                  {0.5, 1, 1},
                  {{0.5, 0, 0}, kGreen, kBlue, {0.5, 1, 0}}},
        ColorCase{"glb_embedded_texture",
                  Source::EmbeddedTexture,
                  {1, 1, 1},
                  {kRed, kGreen, kBlue, kYellow}},
        ColorCase{"glb_texture_times_base_colour",
                  Source::EmbeddedTexture,
                  {0, 1, 1},
                  {kBlack, kGreen, kBlue, kGreen}},
        ColorCase{
            "vertex_colours", Source::VertexColors, {1, 1, 1}, {kRed, kGreen, kBlue, kYellow}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModelColours, AMissingTextureWarnsOnceWithItsName) {
    QTemporaryDir dir;
    // Two meshes of two materials share the one missing file.
    const char* mtl = "newmtl a\nKd 1 0 0\nmap_Kd gone.tga\nnewmtl b\nKd 0 1 0\nmap_Kd gone.tga\n";
    const char* obj = "mtllib two.mtl\nv 0 0 0\nv 0 0.4 0\nv 0 0 0.4\nv 0 -0.4 0\nvt 0 0\n"
                      "o first\nusemtl a\nf 1/1 2/1 3/1\no second\nusemtl b\nf 1/1 3/1 4/1\n";
    ASSERT_TRUE(writeFile(dir.filePath("two.mtl"), mtl));
    ASSERT_TRUE(writeFile(dir.filePath("two.obj"), obj));
    const CaptureModel model = CaptureModel::load(dir.filePath("two.obj"));
    ASSERT_EQ(model.warnings.size(), 1) << model.warnings.join('\n').toStdString();
    EXPECT_TRUE(model.warnings[0].contains("gone.tga")) << model.warnings[0].toStdString();
    // The meshes keep their own colours.
    ASSERT_EQ(model.meshes.size(), 2u);
    EXPECT_EQ(model.meshes[0].diffuse[0] + model.meshes[1].diffuse[0], 1.0f);
    EXPECT_FALSE(model.meshes[0].texture || model.meshes[1].texture);
}

} // namespace
