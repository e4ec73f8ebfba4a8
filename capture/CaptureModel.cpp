/*
 * Imports a 3D model file through assimp into plain triangle meshes that can be traced, measured,
 * scaled and hashed. load copies the geometry, colours and textures out of assimp's scene, leaves
 * out triangles that cannot be hit and throws when none remain. The positions keep the file's
 * units until fitToRadius or fitTogether moves and scales them, using boundingSphere and
 * transform. fingerprint hashes the positions as they are at the time, so its result differs
 * before and after fitting.
 */
#include "CaptureModel.h"

#include "QException.h"
#include "RegularFileOpen.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {
std::array<float, 3> toArray(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

// Finds a texture file named in a material: relative to the model, with
// Windows separators and a leading "./" tolerated, and the file name matched
// without regard to case when the exact one is missing.
QString findTextureFile(const QDir& dir, QString name) {
    // Separators come first so that a leading ".\" is stripped as well: ".\wood.png" becomes
    // "./wood.png" and then "wood.png".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (name.startsWith(QLatin1String("./")))
        name.remove(0, 2);
    const QFileInfo direct(QDir::isAbsolutePath(name) ? name : dir.filePath(name));
    if (direct.isFile()) return direct.filePath();
    // The fallback forgets the named folder and searches only the model's own. A material that
    // says "C:\art\Wood.PNG" thus still finds a "wood.png" lying beside the model.
    const QString fileName = QFileInfo(name).fileName();
    for (const QString& entry : dir.entryList(QDir::Files))
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
    return {};
}

// A texture stored in the model file: a compressed image file in memory (PNG,
// JPEG, TGA … read by Qt's image plugins; formats without a signature, such as
// TGA, need assimp's format hint), or raw ARGB8888 texels.
QImage embeddedImage(const aiTexture* texture) {
    // In assimp a height of zero marks a compressed image, and the width is then its size in
    // bytes, not pixels.
    if (texture->mHeight == 0) {
        const auto* data = reinterpret_cast<const uchar*>(texture->pcData);
        const int size = int(texture->mWidth);
        // The format hint is tried first; if it is wrong or unknown, Qt gets a second chance to
        // recognise the format from the data.
        QImage image = QImage::fromData(data, size, texture->achFormatHint);
        return image.isNull() ? QImage::fromData(data, size) : image;
    }
    QImage image(int(texture->mWidth), int(texture->mHeight), QImage::Format_RGB32);
    for (unsigned y = 0; y < texture->mHeight; ++y)
        for (unsigned x = 0; x < texture->mWidth; ++x) {
            // Texels are stored row after row without padding. Their alpha is dropped here, as the
            // texture keeps only red, green and blue.
            const aiTexel& t = texture->pcData[y * texture->mWidth + x];
            image.setPixel(int(x), int(y), qRgb(t.r, t.g, t.b));
        }
    return image;
}
bool isFinite(const std::array<float, 3>& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A triangle that can be hit: finite corners that span an area.
bool hasArea(const std::vector<std::array<float, 3>>& positions, const std::array<uint32_t, 3>& t) {
    const auto& a = positions[t[0]];
    const auto& b = positions[t[1]];
    const auto& c = positions[t[2]];
    if (!isFinite(a) || !isFinite(b) || !isFinite(c)) return false;
    // The differences are taken in double so that tiny triangles survive. With edges of 1e-12 the
    // squared normal is about 1e-48, which would round to zero in float.
    const Vec3 ab(double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]);
    const Vec3 ac(double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]);
    const Vec3 n = cross(ab, ac);
    return dot(n, n) > 0.0;
}

} // namespace

std::shared_ptr<const CaptureModel::Texture> CaptureModel::makeTexture(const QImage& image) {
    // A null image gives a null texture, which load stores like any other result: the mesh then
    // simply has no texture.
    if (image.isNull()) return nullptr;
    // Whatever the source format, this leaves three bytes per pixel in the order red, green, blue,
    // which the indexing below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto texture = std::make_shared<Texture>();
    texture->width = rgb.width();
    texture->height = rgb.height();
    texture->texels.resize(size_t(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes: 5
        // pixels take 15 bytes but the next row starts after 16.
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            texture->texels[size_t(y) * rgb.width() + x] = {
                // Bytes 0 to 255 become 0 to 1, so 51 gives 0.2. No colour space conversion takes
                // place.
                line[3 * x] / 255.0f, line[3 * x + 1] / 255.0f, line[3 * x + 2] / 255.0f};
    }
    return texture;
}

namespace {
// The count marks where one array ends and the next begins. Without it, {1, 2} followed by {3}
// would hash the same as {1} followed by {2, 3}. It is widened to a fixed 64 bits first.
void addCount(QCryptographicHash& hash, size_t size) {
    const qint64 count = qint64(size);
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&count), sizeof count));
}

// Values of plain numbers, as their bytes, after their count.
template <typename T> void addArray(QCryptographicHash& hash, const std::vector<T>& values) {
    // The raw bytes are hashed, so T must have no padding, whose contents could differ between
    // equal values.
    addCount(hash, values.size());
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(values.data()),
                                qsizetype(values.size() * sizeof(T))));
}
} // namespace

// Goes by the name alone and never opens the file. Only the part after the last dot counts, in
// lower case: "chair.old.OBJ" is asked about as ".obj".
bool CaptureModel::isModelSuffix(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty()) return false;
    return Assimp::Importer().IsExtensionSupported(
        (QStringLiteral(".") + suffix.toLower()).toStdString());
}

QString CaptureModel::fingerprint(const std::vector<const CaptureModel*>& models) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The order of the models and of their meshes counts, so the same models listed differently
    // give another fingerprint. Warnings are not part of it.
    for (const CaptureModel* model : models) {
        addCount(hash, model->meshes.size());
        for (const Mesh& mesh : model->meshes) {
            addArray(hash, mesh.positions);
            addArray(hash, mesh.normals);
            addArray(hash, mesh.colors);
            addArray(hash, mesh.uvs);
            addArray(hash, mesh.triangles);
            addArray(hash, std::vector<float>(mesh.diffuse.begin(), mesh.diffuse.end()));
            // Stands in for a missing texture so that each mesh feeds the same sequence of fields
            // to the hash.
            const Texture none;
            const Texture& texture = mesh.texture ? *mesh.texture : none;
            addArray(hash, std::vector<int>{texture.width, texture.height});
            addArray(hash, texture.texels);
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

CaptureModel CaptureModel::load(const QString& path) {
    const QFileInfo info(path);
    // Checked before assimp touches the path, so that a refusal carries its own text and not an
    // importer error.
    if (const auto refused = regularFileProblem(path)) throw QException(refused->text);
    Assimp::Importer importer;
    // Points and lines have no surface to see.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // PreTransformVertices bakes the node transforms into the vertices, which is why the loop
    // below can read the mesh list and ignore the node tree. FindDegenerates turns collapsed
    // triangles into lines or points, and SortByPType separates these so that the property set
    // above can remove them. GenSmoothNormals leaves meshes alone that already have normals.
    const aiScene* scene = importer.ReadFile(
        QFile::encodeName(info.absoluteFilePath()).toStdString(),
        aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
            aiProcess_PreTransformVertices | aiProcess_SortByPType | aiProcess_FindDegenerates);
    if (!scene || !scene->mRootNode)
        throw QException(QString::fromStdString(importer.GetErrorString()));

    // The importer owns the scene and frees it when load returns, so everything kept is copied
    // into the model.
    CaptureModel model;
    const QDir dir = info.absoluteDir();
    // Keyed by the name as the material writes it. Failed lookups are stored too, as null
    // pointers.
    std::map<QString, std::shared_ptr<const Texture>> textures;
    size_t triangles = 0, dropped = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* source = scene->mMeshes[m];
        if (!(source->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || source->mNumVertices == 0)
            continue;
        Mesh mesh;
        // Normals, colours and texture coordinates each end up either empty or exactly as long as
        // the positions, so one vertex index serves them all. Only the first colour set and the
        // first coordinate set are read.
        for (unsigned i = 0; i < source->mNumVertices; ++i) {
            mesh.positions.push_back(toArray(source->mVertices[i]));
            if (source->mNormals) mesh.normals.push_back(toArray(source->mNormals[i]));
            if (source->mColors[0]) {
                const aiColor4D& c = source->mColors[0][i];
                mesh.colors.push_back({c.r, c.g, c.b});
            }
            if (source->mTextureCoords[0])
                mesh.uvs.push_back(
                    {source->mTextureCoords[0][i].x, source->mTextureCoords[0][i].y});
        }
        for (unsigned f = 0; f < source->mNumFaces; ++f) {
            const aiFace& face = source->mFaces[f];
            if (face.mNumIndices != 3) continue;
            const std::array<uint32_t, 3> t{face.mIndices[0], face.mIndices[1], face.mIndices[2]};
            // Counted before the test for area, so that the messages at the end can give the
            // number left out against the total.
            ++triangles;
            // Nothing can see a triangle without an area, and one with NaN or
            // infinite corners would spoil the tracer's bounds.
            if (hasArea(mesh.positions, t))
                mesh.triangles.push_back(t);
            else
                ++dropped;
        }
        // Skipped before its material is read, so a mesh that cannot be seen loads no texture and
        // gives no warning about one. Its triangles still count as dropped.
        if (mesh.triangles.empty()) continue;
        // Normals with NaNs (degenerate faces) would spoil the shading; drop them all.
        for (const auto& n : mesh.normals)
            if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
                // Removing only the bad entries would shift the rest against the positions. An
                // empty list keeps the rule that each attribute is absent or complete.
                mesh.normals.clear();
                // clear() has invalidated the iterators of this loop, so it must not go round
                // again.
                break;
            }

        if (source->mMaterialIndex < scene->mNumMaterials) {
            const aiMaterial* material = scene->mMaterials[source->mMaterialIndex];
            // glTF's base colour factor, else the diffuse colour; either one
            // multiplies the texture and the vertex colours.
            aiColor4D diffuse;
            // The second colour is asked for only when the first is missing. With neither,
            // mesh.diffuse keeps its initial value.
            if (aiGetMaterialColor(material, AI_MATKEY_BASE_COLOR, &diffuse) == AI_SUCCESS ||
                aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &diffuse) == AI_SUCCESS)
                mesh.diffuse = {diffuse.r, diffuse.g, diffuse.b};
            // Without texture coordinates an image could not be placed on the mesh, so it is not
            // even looked up. The diffuse slot is tried before the base colour slot, the reverse
            // of the order used for the colours above.
            aiString textureName;
            if (!mesh.uvs.empty() &&
                (material->GetTexture(aiTextureType_DIFFUSE, 0, &textureName) == AI_SUCCESS ||
                 material->GetTexture(aiTextureType_BASE_COLOR, 0, &textureName) == AI_SUCCESS)) {
                const QString name = QString::fromUtf8(textureName.C_Str());
                auto cached = textures.find(name);
                if (cached == textures.end()) {
                    QImage image;
                    // Images inside the model file come first; only a name that matches none of
                    // them is searched for on disk.
                    if (const aiTexture* embedded = scene->GetEmbeddedTexture(textureName.C_Str()))
                        image = embeddedImage(embedded);
                    else if (const QString file = findTextureFile(dir, name); !file.isEmpty())
                        image = QImage(file);
                    // Looked up once per name, so a texture shared by several
                    // meshes warns once.
                    if (image.isNull())
                        model.warnings << QStringLiteral("texture %1 not found or unreadable; "
                                                         "using the diffuse colour")
                                              .arg(name);
                    // makeTexture returns null for an unreadable image, and storing that null is
                    // what keeps the next mesh with this name from searching and warning again.
                    cached = textures.emplace(name, makeTexture(image)).first;
                }
                mesh.texture = cached->second;
            }
        }
        model.meshes.push_back(std::move(mesh));
    }
    // Tells a model whose triangles were all unusable from one that had none, which the next check
    // reports. With no mesh kept, the dropped triangles are all the triangles, so the message
    // needs one number.
    if (model.meshes.empty() && dropped > 0)
        throw QException(QStringLiteral("none of the model's %1 triangles can be seen: each is "
                                        "degenerate or has corners that are not finite numbers")
                             .arg(triangles));
    if (model.meshes.empty()) throw QException(QStringLiteral("the model holds no triangles"));
    if (dropped > 0)
        model.warnings << QStringLiteral("%1 of %2 triangles left out: degenerate or with corners "
                                         "that are not finite numbers")
                              .arg(dropped)
                              .arg(triangles);
    return model;
}

size_t CaptureModel::triangleCount() const {
    size_t count = 0;
    for (const Mesh& m : meshes)
        count += m.triangles.size();
    return count;
}

// The centre is that of the bounding box and the radius reaches the farthest vertex, so the sphere
// encloses the model but need not be the smallest. Corners (0, 0, 0), (4, 0, 0) and (0, 2, 0) give
// centre (2, 1, 0) and radius sqrt(5). Finite vertices count even if no kept triangle uses them.
// With no finite vertex the radius is 0 and the centre is NaN, so check the radius first.
void CaptureModel::boundingSphere(Vec3* centre, double* radius) const {
    Vec3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    for (const Mesh& m : meshes)
        for (const auto& p : m.positions) {
            if (!isFinite(p)) continue; // left out of every triangle
            lo = {std::min(lo.x, double(p[0])), std::min(lo.y, double(p[1])),
                  std::min(lo.z, double(p[2]))};
            hi = {std::max(hi.x, double(p[0])), std::max(hi.y, double(p[1])),
                  std::max(hi.z, double(p[2]))};
        }
    *centre = (lo + hi) * 0.5;
    // A second pass is needed because distances can only be measured once the centre is known.
    double r2 = 0.0;
    for (const Mesh& m : meshes)
        for (const auto& p : m.positions) {
            if (!isFinite(p)) continue;
            const Vec3 d = Vec3(p[0], p[1], p[2]) - *centre;
            r2 = std::max(r2, dot(d, d));
        }
    *radius = std::sqrt(r2);
}

// Moves first and scales second, so the centre lands on the origin. The arithmetic is in double
// and rounds to float once, at the end. Normals stay as they are, since a move and a uniform
// positive scale do not turn them.
void CaptureModel::transform(const Vec3& centre, double scale) {
    for (Mesh& m : meshes)
        for (auto& p : m.positions)
            p = {float((p[0] - centre.x) * scale), float((p[1] - centre.y) * scale),
                 float((p[2] - centre.z) * scale)};
}

void CaptureModel::fitToRadius(double radius) {
    fitTogether({this}, radius);
}

// All models get one centre and one scale, which keeps their relative places and sizes. If one
// spans x = -1 to 3 and another 5 to 9, with y and z zero, the centre is 4 and the extent 5; for
// radius 1 they end up at about -1 to -0.2 and 0.2 to 1.
void CaptureModel::fitTogether(std::vector<CaptureModel*> models, double radius) {
    // The joint bounding box of all models, then the farthest vertex from its centre.
    CaptureModel all;
    for (CaptureModel* model : models)
        for (const Mesh& m : model->meshes) {
            // boundingSphere reads nothing but positions, so the other arrays are not copied.
            Mesh positionsOnly;
            positionsOnly.positions = m.positions;
            all.meshes.push_back(std::move(positionsOnly));
        }
    Vec3 centre;
    double extent = 0.0;
    all.boundingSphere(&centre, &extent);
    // Written as a negated comparison so that NaN fails too. An empty list of models also ends
    // here, with an extent of 0.
    if (!(extent > 0.0) || !std::isfinite(extent))
        throw QException(QStringLiteral("the model has no extent (all its vertices coincide)"));
    // Float rounding must not push a vertex past the radius.
    const double scale = radius / extent * (1.0 - 1e-6);
    // Nothing is changed before this point, so when the check above throws, the models are left as
    // they were.
    for (CaptureModel* model : models)
        model->transform(centre, scale);
}
