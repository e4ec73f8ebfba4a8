// Texture creation from image sets, checked by asking GL, and the data object
// that loads a file into textures.
#include "DepthPyramid.h"
#include "GLTestSupport.h"
#include "ImageSetStorage.h"
#include "LightFieldFixtures.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "SharedContextThread.h"

#include <GL/glew.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using fixtures::SetSpec;

GLint texLevel(GLuint texture, GLenum what) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

GLint texParameter(GLuint texture, GLenum what) {
    GLint v = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, what, &v);
    return v;
}

struct TextureCase {
    SetSpec set;
    GLint colorFormat;
    GLint depthFormat; // 0: no depth textures
};

const TextureCase kTextureCases[] = {
    {{1, 4, 4, 1, 2}, GL_INTENSITY, 0},
    {{3, 5, 3, 1, 2}, GL_RGB, 0},
    {{5, 4, 4, 1, 16}, GL_LUMINANCE_ALPHA, 0},
    {{7, 4, 4, 1, 17}, GL_RGBA, 0},
    // Depth maps keep the precision they were stored with: bytes (also decoded
    // blocks) as 8 bits, floats as 32-bit floats. Sets with depth are layers of
    // array textures, whose sized formats stand in for the legacy ones (intensity
    // R8, luminance-alpha RG8, LATC2 RGTC2, swizzled back); depth maps two a
    // layer, one a channel (RG8, RG32F).
    {{17, 4, 4, 1, 2}, GL_RG8, GL_RG8},
    {{19, 4, 4, 1, 2}, GL_RGBA8, GL_RG8},
    {{19, 4, 4, 1, 16}, GL_RGBA8, GL_RG32F},
    {{33, 4, 4, 1, 2, 2, 2, 1, 2}, GL_R8, GL_RG8},
    {{35, 8, 8, 259, 1, 4, 4, 1, 16}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RG32F},
    {{35, 8, 8, 259, 1, 4, 4, 1, 17}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RG32F},
    {{39, 8, 8, 1287, 1, 4, 4, 257, 1}, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RG8},
    {{37, 4, 4, 517, 1, 4, 4, 1, 2}, GL_COMPRESSED_RG_RGTC2, GL_RG8},
    {{7, 4, 4, 263, 1}, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0},
    {{7, 4, 4, 775, 1}, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0},
};

class TextureTest : public ::testing::Test {
protected:
    gltest::GLWindow window;
};

TEST_F(TextureTest, FormatsFiltersAndReleasedArrays) {
    for (const TextureCase& c : kTextureCases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << c.set.format << " compression " << c.set.compression);
        auto set = fixtures::makeSet(c.set, 3, 1);
        set->createTextures();
        ASSERT_TRUE(set->colorTextures);
        EXPECT_EQ(bool(set->depthTextures), c.depthFormat != 0);
        for (uint32_t i = 0; i < 3; ++i) {
            const GLuint color = set->colorTextures[i];
            EXPECT_EQ(texLevel(color, GL_TEXTURE_INTERNAL_FORMAT), c.colorFormat);
            EXPECT_EQ(texLevel(color, GL_TEXTURE_WIDTH), GLint(c.set.width));
            EXPECT_EQ(texParameter(color, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
            EXPECT_EQ(texParameter(color, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            EXPECT_EQ(texParameter(color, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
            EXPECT_EQ(texParameter(color, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
            EXPECT_EQ(set->images[i], nullptr);
            if (c.depthFormat) {
                const GLuint depth = set->depthTextures[i];
                EXPECT_NE(depth, color);
                EXPECT_EQ(texLevel(depth, GL_TEXTURE_INTERNAL_FORMAT), c.depthFormat);
                // Nearest samples of the level asked for: the map, or its nearest-depth chain.
                EXPECT_EQ(texParameter(depth, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
                EXPECT_EQ(texParameter(depth, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
                EXPECT_EQ(texParameter(depth, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
            }
            if (set->hasDepthPlane()) {
                EXPECT_EQ(set->depthImages[i], nullptr);
            }
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A program that shows a texture as it is: what a program sampling it sees.
GLuint showTextureProgram() {
    const char* fragment = "uniform sampler2D image;\n"
                           "void main() { gl_FragColor = texture2D(image, gl_TexCoord[0].xy); }\n";
    const char* vertex = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = "
                         "gl_Vertex; }\n";
    const GLuint program = glCreateProgram();
    for (const auto& [stage, text] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// Each texel of a 4 × 4 texture as a program samples it (after its swizzle).
std::vector<float> sampled(GLuint texture) {
    gltest::startDrawing(4, 4, {0, 0, 0, 0}, false);
    const GLuint program = showTextureProgram();
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        glTexCoord2i(c[0], c[1]);
        glVertex2i(2 * c[0] - 1, 2 * c[1] - 1);
    }
    glEnd();
    glUseProgram(0);
    glDeleteProgram(program);
    return gltest::readPixelsRGBA(4, 4);
}

// Layers of array textures hold the legacy formats as sized ones with a
// swizzle: sampled, they give what the legacy 2D textures gave.
TEST_F(TextureTest, ArrayLayersSampleAsTheLegacyFormats) {
    const SetSpec cases[] = {
        {17, 4, 4, 1, 2},                // luminance-alpha, whose colour is depth
        {33, 4, 4, 1, 2, 4, 4, 1, 2},    // intensity
        {33, 4, 4, 257, 1, 4, 4, 1, 2},  // LATC1
        {33, 4, 4, 265, 1, 4, 4, 1, 2},  // signed LATC1
        {37, 4, 4, 517, 1, 4, 4, 1, 2},  // LATC2
        {37, 4, 4, 525, 1, 4, 4, 1, 2},  // signed LATC2
        {39, 4, 4, 1287, 1, 4, 4, 1, 2}, // DXT5, stored as it was
    };
    for (const SetSpec& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << c.format << " compression " << c.compression);
        auto set = fixtures::makeSet(c, 2, 7);
        uint64_t colorBytes = 0, depthBytes = 0;
        set->computeImageSizes(&colorBytes, &depthBytes);
        LightFieldImageSet::Pixels copy(new uint8_t[colorBytes]);
        std::copy(set->images[1].get(), set->images[1].get() + colorBytes, copy.get());
        GLuint legacy = 0;
        glGenTextures(1, &legacy);
        LightFieldImageSet::uploadTextures(set->dataType, set->compression, set->format, 4, 4,
                                           &copy, 1, &legacy, GL_LINEAR, true);
        set->createTextures();
        ASSERT_TRUE(set->colorArray) << set->arrayRefusal;
        EXPECT_EQ(sampled(set->colorTextures[1]), sampled(legacy));
        glDeleteTextures(1, &legacy);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TextureTest, PixelsArriveAsStored) {
    // 5 RGB pixels a row: 15 bytes, not a multiple of 4.
    auto rgb = fixtures::makeSet({3, 5, 2, 1, 2}, 1, 0);
    std::vector<uint8_t> expected(rgb->images[0].get(), rgb->images[0].get() + 30);
    rgb->createTextures();
    std::vector<uint8_t> got(30);
    glBindTexture(GL_TEXTURE_2D, rgb->colorTextures[0]);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, expected);

    // RGB with depth goes to the RGBA8 array layers, widened four pixels at a
    // time: 15 pixels are three groups of four and three over.
    auto layered = fixtures::makeSet({35, 5, 3, 1, 2, 5, 3, 1, 2}, 2, 0);
    const std::vector<uint8_t> second(layered->images[1].get(), layered->images[1].get() + 45);
    layered->createTextures();
    ASSERT_TRUE(layered->colorArray) << layered->arrayRefusal;
    std::vector<uint8_t> rgba(60);
    glBindTexture(GL_TEXTURE_2D, layered->colorTextures[1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (size_t p = 0; p < 15; ++p)
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 4 * p, rgba.begin() + 4 * p + 4),
                  (std::vector<uint8_t>{second[3 * p], second[3 * p + 1], second[3 * p + 2], 255}))
            << "pixel " << p;

    // Doubles reach the texture as their values.
    auto doubles = fixtures::makeSet({1, 2, 1, 1, 17}, 1, 0);
    const double values[2] = {0.25, 0.75};
    std::memcpy(doubles->images[0].get(), values, sizeof values);
    doubles->createTextures();
    float back[2] = {0, 0};
    glBindTexture(GL_TEXTURE_2D, doubles->colorTextures[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, back);
    // GL_INTENSITY keeps 8 bits.
    EXPECT_NEAR(back[0], 0.25f, 1.0 / 255);
    EXPECT_NEAR(back[1], 0.75f, 1.0 / 255);
}

TEST_F(TextureTest, SecondCallAndZeroCameras) {
    auto set = fixtures::makeSet({35, 4, 4, 1, 2, 4, 4, 1, 2}, 2, 0);
    set->createTextures();
    const GLuint color = set->colorTextures[1], depth = set->depthTextures[1];
    set->createTextures();
    EXPECT_EQ(set->colorTextures[1], color);
    EXPECT_EQ(set->depthTextures[1], depth);

    auto empty = fixtures::makeSet({35, 4, 4, 1, 2, 4, 4, 1, 2}, 0, 0);
    empty->createTextures();
    EXPECT_TRUE(empty->colorTextures);
    EXPECT_TRUE(empty->depthTextures);
}

TEST_F(TextureTest, TexturesGoWithTheirImageSet) {
    auto set = fixtures::makeSet({35, 4, 4, 1, 2, 4, 4, 1, 2}, 3, 0);
    set->createTextures();
    std::vector<GLuint> names;
    for (uint32_t i = 0; i < set->imageCount; ++i)
        names.insert(names.end(), {set->colorTextures[i], set->depthTextures[i]});
    for (GLuint name : names)
        ASSERT_TRUE(glIsTexture(name)) << name;
    set.reset();
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;
}

// The storage job of a large set runs on another thread and may outlive the
// set: it holds what it uses, so the set going first leaves it the textures it
// fills (a job holding the set itself reads freed memory, which ASan finds), and
// the textures go with the job's last handle.
TEST_F(TextureTest, StorageMadeElsewhereKeepsItsTexturesWhenTheSetGoesFirst) {
    std::unique_ptr<SharedContextThread> thread = SharedContextThread::start();
    ASSERT_TRUE(thread);
    std::promise<void> open;
    const std::shared_future<void> gate = open.get_future().share();
    thread->post([gate] { gate.wait(); }); // the storage thread is busy until the set has gone

    auto set = fixtures::makeSet({35, 8, 8, 1, 2, 8, 8, 1, 2}, 3, 0);
    set->nameTextures();
    ASSERT_TRUE(set->colorArray) << set->arrayRefusal;
    const GLuint array = set->colorArray[0], view = set->colorTextures[2];
    auto storage = std::make_shared<const ImageSetStorage>(*set);
    const auto made = thread->post([storage] {
        storage->make(StorageParts::ColorAndDepth);
        glFinish();
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) throw std::runtime_error("GL error " + std::to_string(error));
    });
    storage.reset();
    set.reset();
    open.set_value();
    EXPECT_NO_THROW(thread->wait(made));
    // The job's handles were the last: the textures went with them.
    EXPECT_FALSE(glIsTexture(array));
    EXPECT_FALSE(glIsTexture(view));
}

TEST_F(TextureTest, BadCodesThrowTheirMessages) {
    const struct {
        SetSpec set;
        const char* message;
    } cases[] = {{{3, 4, 4, 1, 5}, "bad color data type!"},
                 {{0, 4, 4, 1, 2}, "unspecified image format!"},
                 {{9, 4, 4, 1, 2}, "unknown image format"}};
    for (const auto& c : cases) {
        LightFieldImageSet set;
        set.format = c.set.format;
        set.width = c.set.width;
        set.height = c.set.height;
        set.compression = c.set.compression;
        set.dataType = c.set.dataType;
        set.imageCount = 1;
        set.images.emplace_back(new uint8_t[64]());
        try {
            set.createTextures();
            ADD_FAILURE() << c.message << " expected";
        } catch (const char* message) {
            EXPECT_STREQ(message, c.message);
        }
    }
}

class DataObjectTest : public TextureTest {
protected:
    QString writeFile(const LightField& lf) {
        const QString path = dir.filePath(QStringLiteral("field.lfs"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        lf.write(file);
        return path;
    }
    QTemporaryDir dir;
};

QString loadError(const QString& path) {
    try {
        QLightFieldData data(path);
    } catch (const QException& e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

TEST_F(DataObjectTest, FileChecks) {
    EXPECT_EQ(loadError(dir.filePath(QStringLiteral("missing.lfs"))),
              QStringLiteral("file does not exist!"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.lfs"));
    EXPECT_EQ(loadError(dir.filePath(QStringLiteral("folder.lfs"))),
              QStringLiteral("unable to open file reading! Permission denied!"));
}

TEST_F(DataObjectTest, LoadsEverySetIntoTexturesAndBindsByCameraAndSet) {
    auto lf = fixtures::makeLightField(3, {{35, 4, 4, 1, 2, 4, 4, 1, 2}, {3, 2, 2, 1, 2}});
    QLightFieldData data(writeFile(*lf));
    ASSERT_NE(data.lightField(), nullptr);
    ASSERT_EQ(data.lightField()->imageSets.size(), 2);
    const LightFieldImageSet& first = *data.lightField()->imageSets[0];
    const LightFieldImageSet& second = *data.lightField()->imageSets[1];
    ASSERT_TRUE(first.colorTextures && first.depthTextures && second.colorTextures);
    EXPECT_FALSE(second.depthTextures);
    EXPECT_EQ(first.images[2], nullptr);

    auto bound = [] {
        GLint name = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return GLuint(name);
    };
    const struct {
        unsigned image;
        int set;
        bool depth;
        GLuint expected;
    } cases[] = {
        {2, 0, false, first.colorTextures[2]},
        {1, 0, true, first.depthTextures[1]},
        {0, 1, false, second.colorTextures[0]},
        {0, 1, true, 0},  // no depth textures
        {3, 0, false, 0}, // image == imageCount
        {0, 2, false, 0},
        {0, -1, false, 0}, // set out of range
    };
    for (const auto& c : cases) {
        glBindTexture(GL_TEXTURE_2D, 12345);
        if (c.depth)
            data.bindDepthTexture(c.image, c.set);
        else
            data.bindColorTexture(c.image, c.set);
        EXPECT_EQ(bound(), c.expected)
            << "image " << c.image << " set " << c.set << (c.depth ? " depth" : "");
    }
}

// Every level of a texture as GL holds it: compressed blocks as they are, other
// formats as floats of every channel (exact for 8-bit and float texels).
std::vector<QByteArray> textureLevels(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint maxLevel = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    std::vector<QByteArray> levels;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (GLint level = 0; level <= std::min(maxLevel, 16); ++level) {
        GLint width = 0, height = 0, compressed = 0, size = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0) break;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
        QByteArray bytes;
        if (compressed) {
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            bytes.resize(size);
            glGetCompressedTexImage(GL_TEXTURE_2D, level, bytes.data());
        } else {
            bytes.resize(qsizetype(width) * height * 4 * qsizetype(sizeof(float)));
            glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_FLOAT, bytes.data());
        }
        levels.push_back(bytes);
    }
    return levels;
}

TEST_F(DataObjectTest, StreamedLoadMakesTheTexturesOfTheRecordPath) {
    // Bytes with byte depth, floats whose colour is depth, floats with a float
    // depth plane, and blocks with a float and with a block-compressed depth plane.
    auto lf = fixtures::makeLightField(3, {{35, 5, 3, 1, 2, 4, 4, 1, 2},
                                           {19, 4, 4, 1, 16},
                                           {35, 4, 4, 1, 16, 8, 4, 1, 16},
                                           {35, 8, 8, 259, 1, 4, 4, 1, 16},
                                           {39, 8, 8, 1287, 1, 8, 4, 257, 1}});
    // Floats read as floats of 0..1 where a texture keeps 8 bits of them.
    for (LightFieldImageSet* set : lf->imageSets)
        if (set->dataType == 16 || set->depthDataType == 16) {
            uint64_t colorBytes = 0, depthBytes = 0;
            set->computeImageSizes(&colorBytes, &depthBytes);
            auto fill = [](uint8_t* bytes, uint64_t count, float scale) {
                for (uint64_t v = 0; v < count / 4; ++v) {
                    const float value = float((v * 37) % 101) / scale;
                    std::memcpy(bytes + 4 * v, &value, 4);
                }
            };
            for (uint32_t i = 0; i < set->imageCount; ++i) {
                if (set->dataType == 16) fill(set->images[i].get(), colorBytes, 100.0f + i);
                if (set->depthDataType == 16)
                    fill(set->depthImages[i].get(), depthBytes, 90.0f + i);
            }
        }
    const QString path = writeFile(*lf);
    QLightFieldData streamed(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    LightField records(file);
    for (LightFieldImageSet* set : records.imageSets)
        set->createTextures();

    ASSERT_EQ(streamed.lightField()->imageSets.size(), records.imageSets.size());
    for (int s = 0; s < records.imageSets.size(); ++s) {
        const LightFieldImageSet& expected = *records.imageSets[s];
        const LightFieldImageSet& got = *streamed.lightField()->imageSets[s];
        ASSERT_EQ(bool(got.depthTextures), bool(expected.depthTextures)) << "set " << s;
        for (uint32_t i = 0; i < expected.imageCount; ++i) {
            SCOPED_TRACE(testing::Message() << "set " << s << " camera " << i);
            EXPECT_EQ(got.images[i], nullptr);
            const std::vector<QByteArray> color = textureLevels(got.colorTextures[i]);
            ASSERT_FALSE(color.empty());
            EXPECT_EQ(color, textureLevels(expected.colorTextures[i]));
            EXPECT_EQ(texLevel(got.colorTextures[i], GL_TEXTURE_INTERNAL_FORMAT),
                      texLevel(expected.colorTextures[i], GL_TEXTURE_INTERNAL_FORMAT));
            EXPECT_EQ(texParameter(got.colorTextures[i], GL_TEXTURE_MIN_FILTER), GL_LINEAR);
            if (!expected.depthTextures) continue;
            const std::vector<QByteArray> depth = textureLevels(got.depthTextures[i]);
            EXPECT_GT(depth.size(), 1u); // the nearest-depth chain
            EXPECT_EQ(depth, textureLevels(expected.depthTextures[i]));
            EXPECT_EQ(texLevel(got.depthTextures[i], GL_TEXTURE_INTERNAL_FORMAT),
                      texLevel(expected.depthTextures[i], GL_TEXTURE_INTERNAL_FORMAT));
        }
    }
}

TEST_F(DataObjectTest, LoadedTexturesHoldTheFilesPixelsAtEveryLevel) {
    // Cameras enough for several upload batches, the last one short; rows of
    // odd byte lengths; byte and float depth planes of their own sizes.
    constexpr uint32_t kCameras = 37;
    auto lf = fixtures::makeLightField(
        kCameras, {{35, 5, 3, 1, 2, 7, 5, 1, 2}, {35, 6, 4, 1, 2, 6, 4, 1, 16}});
    LightFieldImageSet& floats = *lf->imageSets[1];
    for (uint32_t i = 0; i < kCameras; ++i)
        for (uint32_t v = 0; v < 24; ++v) {
            const float depth = float((v * 29 + i * 7) % 97) / 96.0f;
            std::memcpy(floats.depthImages[i].get() + 4 * v, &depth, 4);
        }
    QLightFieldData data(writeFile(*lf));

    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int s = 0; s < lf->imageSets.size(); ++s) {
        const LightFieldImageSet& file = *lf->imageSets[s];
        LightFieldImageSet& got = *data.lightField()->imageSets[s];
        ASSERT_TRUE(got.colorArray) << got.arrayRefusal;
        const bool floatDepth = file.depthDataType == 16;
        // Camera 31 alone again: camera 30, which shares its depth layer, keeps its values.
        got.uploadCamera(31, file.images[31].get(), file.depthImages[31].get());
        for (uint32_t camera : {0u, 15u, 16u, 30u, 31u, 32u, 36u}) {
            SCOPED_TRACE(testing::Message() << "set " << s << " camera " << camera);
            // Colour as stored, alpha 1.
            const uint32_t pixels = file.width * file.height;
            std::vector<uint8_t> expected;
            for (uint32_t p = 0; p < pixels; ++p)
                expected.insert(expected.end(),
                                {file.images[camera][3 * p], file.images[camera][3 * p + 1],
                                 file.images[camera][3 * p + 2], 255});
            std::vector<uint8_t> color(4 * pixels);
            glBindTexture(GL_TEXTURE_2D, got.colorTextures[camera]);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, color.data());
            EXPECT_EQ(color, expected);
            // Depth: the plane, then its nearest-depth chain, at the stored precision.
            const uint8_t* plane = file.depthImages[camera].get();
            const uint32_t texels = file.depthWidth * file.depthHeight;
            glBindTexture(GL_TEXTURE_2D, got.depthTextures[camera]);
            // Two cameras a layer: an even camera's in red, the next one's in
            // green; the last camera of an odd count has background beside it.
            auto expectLevels = [&](const auto& pyramid, GLenum type) {
                using T = typename std::decay_t<decltype(pyramid.levels()[0].values)>::value_type;
                ASSERT_GT(pyramid.levels().size(), 2u);
                for (size_t level = 0; level < pyramid.levels().size(); ++level) {
                    const size_t texels = pyramid.levels()[level].values.size();
                    std::vector<T> pairs(2 * texels), values(texels), beside(texels);
                    glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RG, type, pairs.data());
                    for (size_t t = 0; t < texels; ++t) {
                        values[t] = pairs[2 * t + camera % 2];
                        beside[t] = pairs[2 * t + 1 - camera % 2];
                    }
                    EXPECT_EQ(values, pyramid.levels()[level].values) << "level " << level;
                    if (camera + 1 == kCameras) {
                        EXPECT_EQ(beside, std::vector<T>(texels, T(floatDepth ? 1 : 255)));
                    }
                }
            };
            if (floatDepth) {
                const float* values = reinterpret_cast<const float*>(plane);
                expectLevels(DepthPyramid<float>({values, values + texels}, file.depthWidth,
                                                 file.depthHeight),
                             GL_FLOAT);
            } else {
                expectLevels(DepthPyramid<uint8_t>({plane, plane + texels}, file.depthWidth,
                                                   file.depthHeight),
                             GL_UNSIGNED_BYTE);
            }
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// While the load goes on, the data object says how many cameras are in: each
// camera it counts has its images in the textures at that moment. More batches
// than the queue has slots, so that slots are taken again for later batches.
TEST_F(DataObjectTest, CamerasSaidToBeInAreInTheirTexturesAtThatMoment) {
    constexpr uint32_t kCameras = 300;
    auto lf = fixtures::makeLightField(kCameras, {{35, 4, 4, 1, 2, 4, 4, 1, 2}});
    const LightFieldImageSet& file = *lf->imageSets[0];
    std::vector<uint32_t> told;
    std::vector<uint32_t> wrong; // counts whose last camera's texture was not its image
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QLightFieldData data(writeFile(*lf), {}, [&](QLightFieldData& loading) {
        ASSERT_TRUE(loading.loading());
        const uint32_t in = loading.camerasLoaded(0);
        told.push_back(in);
        if (in == 0) return;
        const LightFieldImageSet& set = *loading.lightField()->imageSets[0];
        std::vector<uint8_t> color(4 * 16), expected;
        glBindTexture(GL_TEXTURE_2D, set.colorTextures[in - 1]);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, color.data());
        for (uint32_t p = 0; p < 16; ++p)
            expected.insert(expected.end(),
                            {file.images[in - 1][3 * p], file.images[in - 1][3 * p + 1],
                             file.images[in - 1][3 * p + 2], 255});
        if (color != expected) wrong.push_back(in);
    });
    EXPECT_FALSE(data.loading());
    EXPECT_EQ(data.camerasLoaded(0), kCameras);
    ASSERT_GE(told.size(), 3u);
    EXPECT_EQ(told.front(), 0u) << "first told once the records are read";
    EXPECT_EQ(told.back(), kCameras);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(wrong, std::vector<uint32_t>());
}

// The last batch of a load says that every camera of every set is in (the
// render object then leaves the finest level to the load's end, rather than
// drawing it twice); no batch before it does, not even one that completes a set.
TEST_F(DataObjectTest, AllCamerasLoadedOnlyWithTheLastBatchOfTheLastSet) {
    constexpr uint32_t kCameras = 60;
    auto lf = fixtures::makeLightField(
        kCameras, {{35, 4, 4, 1, 2, 4, 4, 1, 2}, {35, 4, 4, 1, 2, 4, 4, 1, 2}});
    int toldAllIn = 0, told = 0;
    QLightFieldData data(writeFile(*lf), {}, [&](QLightFieldData& loading) {
        ++told;
        const bool allIn =
            loading.camerasLoaded(0) == kCameras && loading.camerasLoaded(1) == kCameras;
        EXPECT_EQ(loading.allCamerasLoaded(), allIn)
            << loading.camerasLoaded(0) << " and " << loading.camerasLoaded(1) << " in";
        toldAllIn += allIn;
    });
    EXPECT_GE(told, 3);
    EXPECT_EQ(toldAllIn, 1);
    EXPECT_TRUE(data.allCamerasLoaded());
}

TEST_F(DataObjectTest, SaveWritesWhatWasLoadedBeforeUpload) {
    // After loading the pixel arrays are gone: saving is a write error, not a
    // file of garbage.
    auto lf = fixtures::makeLightField(2, {{3, 2, 2, 1, 2}});
    QLightFieldData data(writeFile(*lf));
    EXPECT_THROW(data.save(dir.filePath(QStringLiteral("copy.lfs"))), QException);
    // … and leaves a file already there as it was.
    const QString path = dir.filePath(QStringLiteral("field.lfs"));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    EXPECT_THROW(data.save(path), QException);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_THROW(data.save(dir.filePath(QStringLiteral("no/such/dir/copy.lfs"))), QException);
}

// Sets this large have their storage made on a thread with a shared context.
// A load that fails part way (here a file cut short, found while the second
// set's storage is being made) stops that thread and the workers before the
// sets' textures go; the next load of the whole file completes, with every
// camera's pixels in place.
TEST_F(DataObjectTest, AFailedLoadStopsItsStorageThreadAndTheNextLoadCompletes) {
    const uint32_t cameras = 130; // 256 × 256 colour: 34 MB a set in RGBA
    auto lf = fixtures::makeLightField(
        cameras, {{35, 256, 256, 1, 2, 256, 256, 1, 2}, {35, 256, 256, 1, 2, 256, 256, 1, 2}});
    const QString path = writeFile(*lf);
    const QString cut = dir.filePath(QStringLiteral("cut.lfs"));
    ASSERT_TRUE(QFile::copy(path, cut));
    QFile shortened(cut);
    ASSERT_TRUE(shortened.resize(shortened.size() - 100000));
    EXPECT_EQ(loadError(cut), QStringLiteral("Read error!"));

    QLightFieldData data(path);
    ASSERT_EQ(data.lightField()->imageSets.size(), 2);
    const LightFieldImageSet& loaded = *data.lightField()->imageSets[1];
    ASSERT_TRUE(loaded.colorArray) << loaded.arrayRefusal;
    const uint8_t* expected = lf->imageSets[1]->images[cameras - 1].get();
    std::vector<uint8_t> rgba(256 * 256 * 4);
    glBindTexture(GL_TEXTURE_2D, loaded.colorTextures[cameras - 1]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    size_t wrong = 0;
    for (size_t p = 0; p < 256 * 256; ++p)
        for (size_t c = 0; c < 3; ++c)
            wrong += rgba[4 * p + c] != expected[3 * p + c];
    EXPECT_EQ(wrong, 0u);
}

} // namespace
