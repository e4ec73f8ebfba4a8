#pragma once

#include "Vec3.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// A triangle model to capture: meshes with positions, optional normals, vertex
// colours and texture coordinates, and a material (diffuse colour, optional
// diffuse texture). Loaded from any format assimp reads, or built in code
// (the demo scene, test fixtures).
class CaptureModel {
public:
    // The largest radius a model may be scaled to: the viewer discards lines of
    // sight that miss the sphere of radius √0.5.
    static constexpr double kMaxRadius = 0.70710678118654752;
    static constexpr double kDefaultRadius = 0.6;

    struct Texture {
        int width = 0, height = 0;
        std::vector<std::array<float, 3>> texels; // row 0 is the image's top row
    };

    struct Mesh {
        std::vector<std::array<float, 3>> positions;
        std::vector<std::array<float, 3>> normals; // empty: flat shading
        std::vector<std::array<float, 3>> colors;  // empty: no vertex colours
        std::vector<std::array<float, 2>> uvs;     // empty: no texture coordinates
        std::vector<std::array<uint32_t, 3>> triangles;
        std::array<float, 3> diffuse{0.8f, 0.8f, 0.8f}; // multiplies colours and texture
        std::shared_ptr<const Texture> texture;         // null: none (or no uvs)
    };

    std::vector<Mesh> meshes;
    QStringList warnings; // what loading left out (missing textures …)

    // Loads a model with assimp: triangulated, node transforms applied, points
    // and lines dropped, smooth normals made where the file has none. Textures
    // are looked up beside the model (or embedded). Throws QException with
    // assimp's message, or when the file holds no triangles.
    static CaptureModel load(const QString& path);

    // Whether the name's suffix is that of a format assimp reads (".obj", ".glb" …).
    static bool isModelSuffix(const QString& path);
    // SHA-256 over everything of the models that the tracer reads (geometry,
    // colours, materials, textures), as hexadecimal digits: after placing, it
    // tells whether two loads give the same light field.
    static QString fingerprint(const std::vector<const CaptureModel*>& models);

    // Converts a QImage into a texture (top row first).
    static std::shared_ptr<const Texture> makeTexture(const QImage& image);

    size_t triangleCount() const;
    // Centre of the bounding box and the largest distance of a vertex from it.
    void boundingSphere(Vec3* centre, double* radius) const;
    // Moves and scales every vertex: p' = (p − centre) · scale.
    void transform(const Vec3& centre, double scale);
    // Centres the model on its bounding box and scales it to the radius.
    void fitToRadius(double radius);
    // Fits several models together (their placement relative to one another is
    // kept), as the layers of one scene.
    static void fitTogether(std::vector<CaptureModel*> models, double radius);
};
