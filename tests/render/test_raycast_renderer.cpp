// The ray-casting renderer's levels, display lists and camera-image view, and
// the render object that loads a light field and draws it.
#include "GLTestSupport.h"
#include "GLTexture.h"
#include "PictureCheck.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPRM_SphereHemisphere_Raycast.h"
#include "RaycastSingleDraw.h"
#include "RenderFixtures.h"
#include "ShaderSources.h"
#include "TextureArrayStorage.h"
#include "ZymCg.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

using renderfixtures::cameraAt;

// Cameras in triangles around given sphere points, each camera's image one
// colour and its depth map 0.5 (a surface halfway to the far side; `depthOf` a
// camera, where given), so a triangle's fragments show its first camera's colour.
struct TriangleSpec {
    // Any length will do, since lightField() normalizes it, but it must not lie along the y axis:
    // the cross product that starts the tangent frame would be zero there.
    CVector centre;
    uint8_t rgb[3];
};

// Triangle t owns cameras 3t to 3t + 2, and the index lists in `levels` refer to these numbers.
// The image sets are all filled alike. Indices are taken as given, so a test can pass ones that
// name no camera.
std::unique_ptr<LightField> lightField(const std::vector<TriangleSpec>& triangles,
                                       const std::vector<std::vector<int32_t>>& levels,
                                       int imageSets = 1,
                                       const std::function<uint8_t(uint32_t)>& depthOf = {}) {
    auto lf = std::make_unique<LightField>();
    // The render object finds a renderer for type 1; a test further down changes it to 2 to be
    // refused.
    lf->parameterization.type = 1;
    for (const TriangleSpec& t : triangles) {
        CVector c = t.centre;
        c.normalize();
        // e1 and e2 span the plane touching the sphere at c. For c = (0, 0, 1) they are (1, 0, 0)
        // and (0, 1, 0), so the corners are offset by (0.15, 0), (-0.075, 0.13) and (-0.075,
        // -0.13), counter-clockwise as seen from outside.
        CVector e1 = crossProduct(CVector(0, 1, 0), c);
        e1.normalize();
        const CVector e2 = crossProduct(c, e1);
        for (int k = 0; k < 3; ++k) {
            const double a = 2 * M_PI * k / 3;
            lf->parameterization.cameras.push_back(
                cameraAt(c + e1 * (0.15 * std::cos(a)) + e2 * (0.15 * std::sin(a))));
        }
    }
    // Set before the levels are built, because findValidTriangles() takes the count.
    lf->parameterization.cameraCount = uint32_t(lf->parameterization.cameras.size());
    for (const auto& indices : levels) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->indices = indices;
        lod->indexCount = uint32_t(indices.size());
        lod->findValidTriangles(lf->parameterization.cameraCount);
        lf->parameterization.lods.push_back(std::move(lod));
    }
    lf->parameterization.lodCount = uint8_t(levels.size());
    for (int s = 0; s < imageSets; ++s) {
        auto set = std::make_unique<LightFieldImageSet>();
        // 35 goes with sets that have depth images; tests that want a set without them use 3 and
        // leave the depth images out.
        set->format = 35;
        set->width = set->height = set->depthWidth = set->depthHeight = 4;
        set->compression = set->depthCompression = 1;
        set->dataType = set->depthDataType = 2;
        set->imageCount = lf->parameterization.cameraCount;
        for (uint32_t cam = 0; cam < set->imageCount; ++cam) {
            // 4 x 4 pixels of three bytes make 48, and the depth map below needs 16 bytes. The
            // list takes ownership of the array.
            set->images.emplace_back(new uint8_t[48]);
            for (int i = 0; i < 16; ++i)
                for (int ch = 0; ch < 3; ++ch)
                    set->images[cam][3 * i + ch] = triangles[cam / 3].rgb[ch];
            set->depthImages.emplace_back(new uint8_t[16]);
            // 128 / 255 is about 0.5. A test passes 255 through depthOf for a camera that is to
            // see only background.
            std::fill(set->depthImages[cam].get(), set->depthImages[cam].get() + 16,
                      depthOf ? depthOf(cam) : uint8_t(128));
        }
        lf->appendImageSet(std::move(set));
    }
    lf->backgroundColor = {0, 0, 0, 1};
    return lf;
}

const uint8_t kRed[3] = {255, 0, 0}, kGreen[3] = {0, 255, 0};

// Renderers and data made in a test body are destroyed before the fixture's members, so the window
// still exists when they release their textures and display lists.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { renderfixtures::registerPrograms(); }
    // The field goes through a file and back, so the tests see what the loader makes of it and not
    // the object built in memory. The caller keeps the returned data alive for as long as a
    // renderer uses it.
    std::unique_ptr<QLightFieldData> load(const LightField& lf) {
        // The running number gives a second field in the same test its own file: field1.lfs, then
        // field2.lfs.
        const QString path = dir.filePath(QStringLiteral("field%1.lfs").arg(++files));
        EXPECT_TRUE(renderfixtures::writeLightField(lf, path));
        return std::make_unique<QLightFieldData>(path);
    }
    // Draws with the eye at (0, 0, 3) looking at the origin; returns the picture.
    QImage draw(const std::function<void()>& render) {
        // A new target for each call, so nothing of an earlier picture can be mistaken for this
        // one.
        auto target = renderfixtures::floatTarget(32, 32);
        target->bind();
        gltest::startDrawing(32, 32, {0, 0, 0, 1}, true);
        glMatrixMode(GL_PROJECTION);
        // The view is 0.2 to either side at distance 1, so 0.4 at the near point of the unit
        // sphere, 2 away from the eye. A pixel there is 0.025 wide, and one triangle of
        // lightField() seen head-on covers roughly 45 pixels; the pixel counts the tests ask for
        // stay below that.
        glFrustum(-0.2, 0.2, -0.2, 0.2, 1.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glTranslated(0, 0, -3);
        // The callback runs with the target bound and the camera set. It may replace the matrices
        // or read GL state that the drawing left behind.
        render();
        const std::vector<float> pixels = gltest::readPixelsRGBA(32, 32);
        target->unbind();
        QImage image(32, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // OpenGL's rows start at the bottom and QImage's at the top, so picture row 0
                // comes from row 31. Adding 0.5 rounds to the nearest byte; there is no clamp, so
                // channels must lie in 0..1, as qRgb keeps just the low eight bits.
                const float* p = &pixels[((31 - y) * 32 + x) * 4];
                image.setPixel(
                    x, y,
                    qRgb(int(p[0] * 255 + 0.5f), int(p[1] * 255 + 0.5f), int(p[2] * 255 + 0.5f)));
            }
        return image;
    }
    // Counts exact matches, so a pixel blended from two cameras' colours counts for neither. An
    // RGB32 image reports full alpha, as qRgb() gives it, so the values compare equal.
    static int countColour(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }
    gltest::GLWindow window;
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(RendererTest, LevelsAreClampedAndEachLevelDrawsItsOwnTriangles) {
    // Level 0 holds a red triangle left of centre, levels 1-4 a green one to the right.
    const std::vector<int32_t> red = {0, 1, 2}, green = {3, 4, 5};
    // The cameras are 0 to 2 in the red triangle and 3 to 5 in the green one. Being in different
    // places and colours, the triangles show which level was drawn.
    auto lf = lightField({{CVector(-0.2, 0, 1), {255, 0, 0}}, {CVector(0.2, 0, 1), {0, 255, 0}}},
                         {red, green, green, green, green});
    auto data = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data.get());
    EXPECT_EQ(renderer.getName(), QStringLiteral("Sphere Hemisphere Raycast"));
    EXPECT_EQ(renderer.clampLevel(-3), 0);
    EXPECT_EQ(renderer.clampLevel(7), 4);

    // The levels out of range go straight to render(), so the pictures show that it clamps too: -3
    // must give level 0 and 7 level 4.
    const QImage low = draw([&] { renderer.render(-3); });
    const QImage high = draw([&] { renderer.render(7); });
    EXPECT_GT(countColour(low, qRgb(255, 0, 0)), 20)
        << qPrintable(gltest::saveForInspection(low, "level-low"));
    EXPECT_EQ(countColour(low, qRgb(0, 255, 0)), 0);
    EXPECT_GT(countColour(high, qRgb(0, 255, 0)), 20)
        << qPrintable(gltest::saveForInspection(high, "level-high"));
    EXPECT_EQ(countColour(high, qRgb(255, 0, 0)), 0);
    EXPECT_GT(renderer.displayListBase, 0u);
    EXPECT_TRUE(renderer.displayListsBuilt);
}

// The edge-mask build (anti-aliasing at edges) draws what the colour build
// draws at the pixels whose mask texel (x / scale, y / scale) is set and
// nothing elsewhere, on both draw paths; without a mask the lists draw again.
TEST_F(RendererTest, TheEdgeMaskBuildDrawsTheMaskedPixelsOnly) {
    // One red triangle on black: a pixel the mask wrongly lets through or holds back is plain to
    // see in the comparison.
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}});
    auto data = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data.get());
    // A 16 x 16 mask over the 32 x 32 view: a checkerboard of 2 x 2 pixel cells.
    std::vector<uint8_t> texels(16 * 16);
    // A set texel is 1 out of 255, about 0.004 when sampled, so the shader has to take any value
    // above zero as set and not compare with one half.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            texels[size_t(y * 16 + x)] = uint8_t((x + y) % 2);
    GLTexture mask;
    glBindTexture(GL_TEXTURE_2D, mask.id());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 16, 16, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The default minifying filter wants mipmaps, and with one level uploaded the texture would be
    // incomplete. Nearest also keeps a cell from mixing with its neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const bool perTriangle : {false, true}) {
        SCOPED_TRACE(perTriangle ? "per triangle" : "one draw");
        renderer.perTriangleOnly = perTriangle;
        // The draw path is chosen when the lists are built, so switching perTriangleOnly has to be
        // followed by a rebuild. The mask changes below need no such call.
        renderer.updateDisplayLists();
        renderer.edgeMask = {};
        const QImage whole = draw([&] { renderer.render(0); });
        // The scale is pixels per texel: 32 / 16 = 2.
        renderer.edgeMask = {mask.id(), 2};
        const QImage masked = draw([&] { renderer.render(0); });
        renderer.edgeMask = {};
        // Compared exactly: taking the mask away must bring back the same picture, with nothing
        // left over from the masked draw.
        EXPECT_EQ(draw([&] { renderer.render(0); }), whole);
        ASSERT_GT(countColour(whole, qRgb(255, 0, 0)), 30)
            << qPrintable(gltest::saveForInspection(whole, "edge-mask-whole"));
        // `kept` guards against an empty success: `wrong` could also be zero if the red triangle
        // missed the set cells altogether.
        int kept = 0, wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The mask's rows count from the bottom like OpenGL's. Picture pixel (5, 28) is
                // row 3 from below, so it falls in texel (2, 1), index 18, which is set because 2
                // + 1 is odd.
                const bool marked = texels[size_t((31 - y) / 2 * 16 + x / 2)] != 0;
                const QRgb expected = marked ? whole.pixel(x, y) : qRgb(0, 0, 0);
                kept += marked && expected == qRgb(255, 0, 0);
                wrong += masked.pixel(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << qPrintable(gltest::saveForInspection(masked, "edge-mask"));
        EXPECT_GT(kept, 10);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererTest, DisplayListsGoWithTheRenderer) {
    auto lf = lightField({{CVector(-0.2, 0, 1), {255, 0, 0}}}, {{0, 1, 2}, {0, 1, 2}});
    auto data = load(*lf);
    GLuint first = 0, last = 0;
    {
        // The inner scope ends the renderer's life while the window is still there, so its list
        // names can be asked about afterwards.
        QPRM_SphereHemisphere_Raycast renderer(data.get());
        draw([&] { renderer.render(0); });
        first = renderer.displayListBase;
        // There is one list for each pair of level and image set: two levels and one set give
        // first and first + 1.
        last = first + GLuint(renderer.levelCount * renderer.imageSetCount) - 1;
        ASSERT_GT(first, 0u);
        // Just level 0 has been drawn, but the last name must be a list as well: names from
        // glGenLists count as empty lists until they are compiled.
        EXPECT_TRUE(glIsList(first) && glIsList(last));
    }
    EXPECT_FALSE(glIsList(first));
    EXPECT_FALSE(glIsList(last));
}

// The index counts are 60 times a power of four, and each power adds a fifth of 0.29: 960 = 60 *
// 16 gives three fifths, 3840 four, 15360 the whole.
TEST_F(RendererTest, LevelSettingsFollowTheTriangleCount) {
    const struct {
        uint32_t indexCount;
        double initialSkip, early;
    } table[] = {{15360, 0.29, 1}, {3840, 0.29 * 4 / 5, 1}, {960, 0.29 * 3 / 5, 0}};
    for (const auto& row : table) {
        // Starts at values that no row expects, so a setting the call leaves unwritten shows up.
        double skip = -1, early = -1;
        QPRM_SphereHemisphere_Raycast::levelSettings(row.indexCount, &skip, &early);
        // An exact comparison of doubles, so the table writes its products in a fixed order: 0.29
        // * 4 / 5 and 0.29 * (4 / 5.0) may differ in the last bit.
        EXPECT_EQ(skip, row.initialSkip) << row.indexCount;
        EXPECT_EQ(early, row.early) << row.indexCount;
    }
    // Compiled lists keep each level's value (60 and 240 indices here); a level under
    // 60 keeps the one before it.
    std::vector<int32_t> twenty, three = {0, 1, 2}, eightyTriangles;
    // The same triangle over and over: what counts here is the length of the list, 20 * 3 = 60
    // indices.
    for (int t = 0; t < 20; ++t)
        twenty.insert(twenty.end(), {0, 1, 2});
    for (int t = 0; t < 80; ++t)
        eightyTriangles.insert(eightyTriangles.end(), {0, 1, 2});
    // Level 0 has 3 indices and nothing before it, so it keeps the starting 0.29. Level 1 has 60
    // and gets a fifth, level 2 has 3 and repeats that, and level 3 has 240 and gets two fifths.
    auto lf =
        lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {three, twenty, three, eightyTriangles});
    auto data = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data.get());
    renderer.updateDisplayLists();
    EXPECT_EQ(renderer.levelInitialSkip,
              (std::vector<double>{0.29, 0.29 / 5, 0.29 / 5, 0.29 * 2 / 5}));
    EXPECT_EQ(renderer.levelEarlyBackgroundTest, (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(RendererTest, NothingToDrawDrawsNothing) {
    // Without levels there is no list to make: the picture must stay black in all 1024 pixels and
    // the list base zero.
    auto noLevels = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {});
    auto data = load(*noLevels);
    QPRM_SphereHemisphere_Raycast empty(data.get());
    const QImage none = draw([&] { empty.render(0); });
    EXPECT_EQ(countColour(none, qRgb(0, 0, 0)), 32 * 32);
    EXPECT_EQ(empty.displayListBase, 0u);

    // An image set the light field lacks, and a level whose indices name no camera.
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}, {0, 1, 7, 0}});
    // With three cameras, index 7 is past the end, and the fourth index starts a triangle that
    // never gets its other two corners.
    auto data2 = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data2.get());
    // One below and one above the single valid set, 0. The number is stored as given, unlike a
    // level, which is clamped, and it is the drawing that has to do nothing.
    for (int set : {-1, 1}) {
        renderer.setImageSet(set);
        EXPECT_EQ(renderer.imageSet, set);
        EXPECT_EQ(countColour(draw([&] { renderer.render(0); }), qRgb(0, 0, 0)), 32 * 32)
            << "set " << set;
    }
    // Back to the valid set with the same renderer: the refused draws must not have spoiled the
    // lists, and the bad level must not affect the good one.
    renderer.setImageSet(0);
    EXPECT_EQ(countColour(draw([&] { renderer.render(1); }), qRgb(0, 0, 0)), 32 * 32);
    EXPECT_GT(countColour(draw([&] { renderer.render(0); }), qRgb(255, 0, 0)), 20);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Where a set's images cannot be layers of array textures, or the single-draw
// programs are missing, every level is drawn triangle by triangle, and says why.
TEST_F(RendererTest, FallsBackToPerTriangleListsAndSaysWhy) {
    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    // With a limit of 2048 layers, the third case has 2048 / 3 + 1 = 683 triangles, so 2049
    // cameras, one more than an array holds. The case without programs has to stay last, since
    // nothing in the loop registers the full set again after it.
    const struct {
        const char* name;
        int triangles; // of three cameras each
        bool depth;
        bool singleDrawPrograms;
        QString path;
    } cases[] = {
        {"fits", 1, true, true, QStringLiteral("one draw")},
        {"no depth", 1, false, true, QStringLiteral("per-triangle lists (no depth maps)")},
        // Two arrays: still one draw, each corner's array picked per fragment.
        {"more cameras than layers", maxLayers / 3 + 1, true, true, QStringLiteral("one draw")},
        {"no programs", 1, true, false,
         QStringLiteral("per-triangle lists (no single-draw programs)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.singleDrawPrograms)
            renderfixtures::registerOnlyPrograms({"vp_prm_raycast", "fp_prm_raycaster"});
        std::vector<TriangleSpec> triangles(size_t(c.triangles), {CVector(0, 0, 1), {255, 0, 0}});
        // The level holds the first and the last triangle. With 683 triangles the last one is
        // cameras 2046, 2047 and 2048, so it reaches into the second array; with one triangle both
        // are the same.
        const int32_t last = 3 * c.triangles - 1;
        auto lf = lightField(triangles, {{0, 1, 2, last - 2, last - 1, last}});
        // The set is changed before it is written, so the loader meets a file that has no depth
        // maps at all.
        if (!c.depth) {
            lf->imageSets.at(0)->format = 3;
            lf->imageSets.at(0)->depthImages.clear();
        }
        auto data = load(*lf);
        QPRM_SphereHemisphere_Raycast renderer(data.get());
        // Asked before anything has been drawn: the path and its reason must be known without
        // compiling a list.
        EXPECT_EQ(renderer.drawPath(0), c.path);
        const QImage picture = draw([&] { renderer.render(0); });
        // Without depth maps the march finds no surface: background only.
        if (c.depth) {
            EXPECT_GT(countColour(picture, qRgb(255, 0, 0)), 20);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A triangle whose corners lie in different arrays, with every corner order
// (so that each corner's unit meets the second array): one draw gives the
// picture of the per-triangle lists, and the later array's camera is seen. Depth
// maps go two to a layer: the triangle's red cameras are odd ones (green
// channels) and its green one the set's last, and every other camera sees only
// background, so that a camera whose depth came from its neighbour's channel
// (through its own view, or in the arrays) loses its part of the triangle. The
// sets: just over one colour array (an odd count: the last camera alone in its
// layer), and just over two (two depth arrays).
TEST_F(RendererTest, TrianglesAcrossArraysMatchThePerTriangleLists) {
    GLint maxLayers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
    for (const int colorArrays : {1, 2}) {
        SCOPED_TRACE(colorArrays);
        // Triangles at one place: camera c lies at corner c % 3.
        std::vector<TriangleSpec> triangles(size_t(colorArrays * maxLayers / 3 + 1),
                                            {CVector(0, 0, 1), {255, 0, 0}});
        triangles.back() = {CVector(0, 0, 1), {0, 255, 0}};
        const int32_t green = 3 * int32_t(triangles.size()) - 1;
        // The test rests on the green camera lying in the last array. Numbering starts at zero, so
        // camera 2048 is the first of the second array.
        ASSERT_GE(green, colorArrays * maxLayers);
        const auto seen = [&](uint32_t c) {
            return uint8_t(c == 3 || c == 1 || c == uint32_t(green) ? 128 : 255);
        };
        // The three levels are rotations of one triangle, which moves the green camera through all
        // corners and keeps the winding. Camera 3 sits at corner 0, camera 1 at corner 1 and the
        // green one at corner 2.
        auto lf = lightField(triangles, {{3, 1, green}, {green, 3, 1}, {1, green, 3}}, 1, seen);
        auto data = load(*lf);
        const LightFieldImageSet& set = *data->lightField()->imageSets.at(0);
        // Two depth maps share a layer, so 2049 cameras need 1025 depth layers and fit one array,
        // while 4098 need 2049 and take two. Colour has one layer per camera and so needs one
        // array more.
        EXPECT_EQ(set.colorArray.size(), size_t(colorArrays + 1));
        EXPECT_EQ(set.depthArray.size(), size_t(colorArrays));
        QPRM_SphereHemisphere_Raycast renderer(data.get());
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(level);
            renderer.perTriangleOnly = false;
            renderer.updateDisplayLists();
            EXPECT_EQ(renderer.drawPath(level), QStringLiteral("one draw"));
            const QImage single = draw([&] { renderer.render(level); });
            renderer.perTriangleOnly = true;
            renderer.updateDisplayLists();
            const QImage lists = draw([&] { renderer.render(level); });
            gltest::PictureThresholds thresholds;
            // Close but not equal, as the two paths may round differently. With a peak of 255, 45
            // dB is a root mean square difference of about 1.4 steps, far less than a lost camera
            // would cause.
            thresholds.minPsnr = 45;
            gltest::expectPictureClose(
                single, lists, thresholds,
                QStringLiteral("across-arrays-%1-%2").arg(colorArrays).arg(level));
            // The blend runs from red to green over the triangle: green above half
            // weight near the green camera's corner, red over the rest.
            for (const QImage& picture : {single, lists}) {
                // Which channel is greater is compared, not exact colours, because pixels between
                // the cameras are blends. Black background counts for neither.
                int greenish = 0, reddish = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x) {
                        const QColor c = picture.pixelColor(x, y);
                        greenish += c.green() > c.red();
                        reddish += c.red() > c.green();
                    }
                EXPECT_GT(greenish, 5);
                EXPECT_GT(reddish, 5);
            }
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The single-draw build for every page count the arrays allow compiles and
// links, and samples every array it is given, each on its own unit.
TEST_F(RendererTest, SingleDrawBuildsSampleEveryArrayOnItsUnit) {
    for (uint32_t pages = 1; pages <= TextureArrayStorage::kMaxPages; ++pages) {
        SCOPED_TRACE(pages);
        ZymShaderProgram* vp =
            Zym::getVP(ShaderSources::singleDrawName(QStringLiteral("vp_prm_raycast"), pages));
        ZymShaderProgram* fp =
            Zym::getFP(ShaderSources::singleDrawName(QStringLiteral("fp_prm_raycaster"), pages));
        // Pairs of a sampler's name and its texture unit. A single page is a case of its own with
        // six units; above that the number grows with the pages.
        const auto units = RaycastSingleDraw::imageUnits(pages);
        // Colour pages and depth pages (two cameras a layer: half as many).
        EXPECT_EQ(units.size(),
                  size_t(pages > 1 ? pages + TextureArrayStorage::depthPagesOf(pages) : 6));
        for (const auto& [sampler, unit] : units)
            fp->setSamplerUnit(sampler, unit);
        for (const auto& [sampler, unit] : RaycastSingleDraw::tableUnits(pages))
            fp->setSamplerUnit(sampler, unit);
        vp->activateProgram();
        fp->activateProgram();
        // Asked for once both stages are active, so that the program found is the one linked from
        // this pair.
        const GLuint program = Zym::s_pCg->currentGLProgram();
        ASSERT_NE(program, 0u);
        std::vector<int> seen;
        for (const auto& [sampler, unit] : units) {
            // The linker drops uniforms that do not affect the output and reports -1 for them, so
            // a location shows that the sampler is really used.
            const GLint location = glGetUniformLocation(program, qPrintable(sampler));
            EXPECT_GE(location, 0) << qPrintable(sampler) << " is not sampled";
            // Starts at -1, which is no unit, so a sampler without a location also fails the
            // comparison below.
            GLint bound = -1;
            if (location >= 0) glGetUniformiv(program, location, &bound);
            EXPECT_EQ(bound, unit) << qPrintable(sampler);
            seen.push_back(unit);
        }
        // Sorting brings equal units together for adjacent_find. Samplers of different types
        // sharing a unit would make OpenGL reject the draw.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "a unit twice";
        // The image units must end below the first table unit, and the loop after this checks the
        // other side, so the two groups cannot overlap.
        EXPECT_LT(*std::max_element(seen.begin(), seen.end()),
                  RaycastSingleDraw::firstTableUnit(pages));
        // The camera table, the level's triangles and its start map follow them.
        for (const auto& [sampler, unit] : RaycastSingleDraw::tableUnits(pages)) {
            const GLint location = glGetUniformLocation(program, qPrintable(sampler));
            EXPECT_GE(location, 0) << qPrintable(sampler) << " is not sampled";
            GLint bound = -1;
            if (location >= 0) glGetUniformiv(program, location, &bound);
            EXPECT_EQ(bound, unit) << qPrintable(sampler);
            EXPECT_GE(unit, RaycastSingleDraw::firstTableUnit(pages));
        }
        // The build for levels in the first array samples that array alone.
        if (pages > 1) {
            ZymShaderProgram* first = Zym::getFP(
                ShaderSources::singleDrawName(QStringLiteral("fp_prm_raycaster"), pages, true));
            // The same full list of units is given to this smaller build, so setting a sampler it
            // does not use has to be harmless.
            for (const auto& [sampler, unit] : units)
                first->setSamplerUnit(sampler, unit);
            // Takes the fragment stage's place while the vertex program stays active, so the
            // program read next pairs it with the same vertex stage.
            first->activateProgram();
            const GLuint firstProgram = Zym::s_pCg->currentGLProgram();
            ASSERT_NE(firstProgram, 0u);
            // Elements of a sampler array are looked up one by one: index 0 must be in use and
            // index 1 must have been dropped.
            EXPECT_GE(glGetUniformLocation(firstProgram, "DepthPages[0]"), 0);
            EXPECT_EQ(glGetUniformLocation(firstProgram, "DepthPages[1]"), -1);
            first->deactivateProgram();
        }
        vp->deactivateProgram();
        fp->deactivateProgram();
    }
}

TEST_F(RendererTest, ListsAreCompiledWhenFirstDrawnAndBoundedInNumber) {
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}, {0, 1, 2}}, 3);
    auto data = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data.get());
    // Chosen before the first draw, so the one list compiled should be that of set 2.
    renderer.setImageSet(2);
    draw([&] { renderer.render(1); });
    EXPECT_EQ(std::count(renderer.listCompiled.begin(), renderer.listCompiled.end(), true), 1);
    // Lists are numbered by level first: level * sets + set, here 1 * 3 + 2 = 5, the last of six.
    EXPECT_TRUE(renderer.listCompiled[1 * 3 + 2]);

    // A file can claim many levels and image sets for a few bytes each; beyond the
    // bound no list is made and nothing is drawn.
    auto many = std::make_unique<LightField>();
    many->parameterization.type = 1;
    // 255 is the most that the 8-bit level count can hold. With 300 image sets it asks for 76500
    // lists.
    many->parameterization.lodCount = 255;
    for (int l = 0; l < 255; ++l)
        many->parameterization.lods.push_back(std::make_unique<LightFieldLOD>());
    for (int s = 0; s < 300; ++s) {
        auto set = std::make_unique<LightFieldImageSet>();
        set->format = 3;
        set->compression = 1;
        set->dataType = 2;
        many->appendImageSet(std::move(set));
    }
    auto manyData = load(*many);
    QPRM_SphereHemisphere_Raycast bounded(manyData.get());
    // Refusing must also be quiet: render() is called as usual and has to leave the background
    // untouched.
    EXPECT_EQ(countColour(draw([&] { bounded.render(0); }), qRgb(0, 0, 0)), 32 * 32);
    EXPECT_EQ(bounded.displayListBase, 0u);
}

TEST_F(RendererTest, ProxyIsDrawnScaledWithTexturingOff) {
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}});
    auto data = load(*lf);
    QPRM_SphereHemisphere_Raycast renderer(data.get());
    double scale = 0;
    GLint unit = 0;
    // The matrix and the active unit are read inside the callback, straight after drawProxy(),
    // because the call leaves both changed.
    const QImage wire = draw([&] {
        // The field has a single level, so 5 is past its end; the proxy must be drawn all the
        // same.
        renderer.drawProxy(5);
        double mv[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        // The first matrix element is the scale along x. The view set up by draw() only
        // translates, so it was 1 before the call.
        scale = mv[0];
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    });
    EXPECT_NEAR(scale, 1.1, 1e-6);
    EXPECT_EQ(unit, GL_TEXTURE5);
    EXPECT_GT(countColour(wire, qRgb(255, 255, 255)), 10)
        << qPrintable(gltest::saveForInspection(wire, "proxy"));
    const QImage solid = draw([&] {
        // The solid proxy is drawn in the current colour, so blue tells it apart from the white
        // wire.
        glColor3f(0, 0, 1);
        renderer.drawSolidProxy(0);
    });
    // Filled faces cover more pixels than their edges alone, which shows that the two calls do not
    // draw the same thing.
    EXPECT_GT(countColour(solid, qRgb(0, 0, 255)), countColour(wire, qRgb(255, 255, 255)));
}

TEST_F(RendererTest, CameraImagesInTurnWithASharedCounter) {
    auto lf =
        lightField({{CVector(0, 0, 1), {255, 0, 0}}, {CVector(1, 0, 0), {0, 255, 0}}}, {{0, 1, 2}});
    // Give every camera its own colour.
    auto data = [&] {
        for (uint32_t cam = 0; cam < 6; ++cam)
            for (int i = 0; i < 16; ++i) {
                uint8_t* p = &lf->imageSets[0]->images[cam][3 * i];
                // Steps of 40 keep six cameras inside a byte, 0 to 200, and far enough apart to be
                // told from one pixel. The images are changed before load() writes the file.
                p[0] = uint8_t(40 * cam);
                p[1] = 7;
                p[2] = 9;
            }
        return load(*lf);
    }();
    QPRM_SphereHemisphere_Raycast first(data.get()), second(data.get());
    // The counter is static and shared by all renderers, so it may have moved on in an earlier
    // test and has to start from zero here.
    QPrismo::cameraImageCounter = 0;
    std::vector<int> shown;
    for (int i = 0; i < 8; ++i) {
        // The renderers take turns. With a counter each they would show 0, 0, 1, 1 and so on.
        QPrismo& renderer = i % 2 ? second : first;
        const QImage image = draw([&] {
            // Replaces the perspective view that draw() has set, so that the image is placed by
            // identity matrices.
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            renderer.drawNextCameraImage();
            glDisable(GL_TEXTURE_2D);
        });
        // The division undoes the colouring: a red of 80 to 119 reads as camera 2.
        shown.push_back(qRed(image.pixel(16, 16)) / 40);
    }
    // Eight draws over six cameras: after camera 5 the counter wraps round to 0.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1}));
}

// --- the render object ---

QDomElement element(QDomDocument& doc, const QString& xml) {
    doc.setContent(xml);
    return doc.documentElement();
}

TEST(RenderObjectTest, ResolvesTheFilePath) {
    // Two directories above the test program, which is where a relative file is looked for when
    // the element gives no path.
    QDir up(QCoreApplication::applicationDirPath());
    up.cdUp();
    up.cdUp();
    // In order of precedence: an absolute file ignores both path attributes, _path comes before
    // path, and without either the directory above applies. The tag is matched in any mix of upper
    // and lower case.
    const struct {
        const char* xml;
        QString expected;
    } cases[] = {
        {"<LightField name=\"a\" file=\"/abs/x.lfs\" _path=\"/p\" path=\"/q\"/>",
         QStringLiteral("/abs/x.lfs")},
        {"<lightfield name=\"a\" file=\"x.lfs\" _path=\"/p\" path=\"/q\"/>",
         QStringLiteral("/p/x.lfs")},
        {"<LIGHTFIELD name=\"a\" file=\"sub/x.lfs\" path=\"/q\"/>", QStringLiteral("/q/sub/x.lfs")},
        {"<LightField name=\"a\" file=\"a.lfs\"/>", up.absoluteFilePath(QStringLiteral("a.lfs"))},
    };
    for (const auto& c : cases) {
        QDomDocument doc;
        // None of these files need exist and there is no window: the constructor just works out
        // the path, and loading waits for initialize().
        QLightFieldRenderObject object(element(doc, QLatin1String(c.xml)));
        EXPECT_EQ(object.filePath, c.expected) << c.xml;
        EXPECT_EQ(object.fileName, QFileInfo(c.expected).fileName()) << c.xml;
        EXPECT_EQ(object.lightFieldData, nullptr);
        EXPECT_EQ(object.renderer, nullptr);
        EXPECT_FALSE(object.showProxy);
    }
}

TEST(RenderObjectTest, RefusesBadElements) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {{"<Light name=\"a\" file=\"x.lfs\"/>", "parse error!"},
                 {"<LightField name=\"a\"/>", "missing file name!"}};
    for (const auto& c : cases) {
        QDomDocument doc;
        try {
            QLightFieldRenderObject object(element(doc, QLatin1String(c.xml)));
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << c.xml;
        } catch (const QException& e) {
            EXPECT_EQ(e.message(), QLatin1String(c.message));
        }
    }
    // A null element passes the constructor, unlike one with a wrong tag or no file, and the error
    // comes with initialize(). The braces matter: with parentheses this line would declare a
    // function.
    QLightFieldRenderObject nothing{QDomElement()};
    try {
        nothing.initialize();
        ADD_FAILURE() << "an object without a file cannot initialise";
    } catch (const QException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("missing file name!"));
    }
}

// Records what the render object asks of its renderer.
class SpyRenderer : public QPrismo {
public:
    // The base gets no light field, so the spy overrides the drawing calls and touches no data.
    // The log belongs to the test.
    explicit SpyRenderer(std::vector<std::string>* log) : QPrismo(nullptr), log(log) {}
    void initPrograms() override {}
    void render(int level) override { log->push_back("render " + std::to_string(level)); }
    void drawProxy(int level) override { log->push_back("proxy " + std::to_string(level)); }
    void drawSolidProxy(int) override {}
    void updateDisplayLists() override {}
    std::vector<std::string>* log;
};

// Takes the window, the registered programs and draw() from RendererTest and adds objects loaded
// from a file.
class RenderObjectGLTest : public RendererTest {
protected:
    std::unique_ptr<QLightFieldRenderObject> objectFor(const LightField& lf) {
        // A fixed name, so a second call in the same test overwrites the first file. The object
        // reads it in initialize(), so the earlier object must have been initialized by then.
        const QString path = dir.filePath(QStringLiteral("object.lfs"));
        EXPECT_TRUE(renderfixtures::writeLightField(lf, path));
        QDomDocument doc;
        return std::make_unique<QLightFieldRenderObject>(
            element(doc, QStringLiteral("<LightField name=\"o\" file=\"%1\"/>").arg(path)));
    }
};

TEST_F(RenderObjectGLTest, InitializeAppendsRenderersAndReleaseDeletesThem) {
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}});
    auto object = objectFor(*lf);
    object->initialize();
    QLightFieldData* data = object->lightFieldData;
    ASSERT_NE(data, nullptr);
    // A second call keeps the loaded data but appends another renderer, and the newest becomes the
    // current one.
    object->initialize();
    EXPECT_EQ(object->lightFieldData, data) << "loaded once";
    ASSERT_EQ(object->renderers.size(), 2);
    EXPECT_EQ(object->renderer, object->renderers.last());
    EXPECT_GT(countColour(draw([&] { object->render(); }), qRgb(255, 0, 0)), 20);
    object->release();
    EXPECT_EQ(object->lightFieldData, nullptr);
    EXPECT_TRUE(object->renderers.isEmpty());
    EXPECT_EQ(object->renderer, nullptr);
    // Rendering after release() must do nothing, although both the data and the renderer are gone.
    EXPECT_EQ(countColour(draw([&] { object->render(); }), qRgb(0, 0, 0)), 32 * 32);

    lf->parameterization.type = 2;
    auto other = objectFor(*lf);
    try {
        other->initialize();
        ADD_FAILURE() << "type 2 has no renderer";
    } catch (const QException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("no suitable light field renderer available"));
    }
    // The data is loaded before a renderer is looked for, so it is still there after the
    // exception.
    EXPECT_NE(other->lightFieldData, nullptr);
    EXPECT_EQ(other->renderer, nullptr);
}

TEST_F(RenderObjectGLTest, LevelsAndProxyOrder) {
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, {{0, 1, 2}});
    auto object = objectFor(*lf);
    object->initialize();
    std::vector<std::string> log;
    // The object takes over the spy with its list of renderers. Being appended does not make it
    // current, so the next line sets that by hand.
    object->renderers.append(new SpyRenderer(&log));
    object->renderer = object->renderers.last();
    // The object itself limits the level to 4, even though this field has one level; bringing it
    // down further is the renderer's part, and the spy does not do that.
    object->render(9);
    object->showProxy = true;
    // Without an argument the object chooses the level, as it does for -1. The proxy follows the
    // picture at the same level.
    object->render();
    object->render(-1); // one level: chooseLevel gives 0
    EXPECT_EQ(log,
              (std::vector<std::string>{"render 4", "render 0", "proxy 0", "render 0", "proxy 0"}));
}

TEST_F(RenderObjectGLTest, ChooseLevelFromTheProjectedUnitCube) {
    // Five levels, so that the choice can run from 0 to 4; what they contain does not matter, as
    // nothing is drawn.
    std::vector<std::vector<int32_t>> five(5, std::vector<int32_t>{0, 1, 2});
    auto lf = lightField({{CVector(0, 0, 1), {255, 0, 0}}}, five);
    auto object = objectFor(*lf);
    object->initialize();
    // With an identity projection the corner (1, 1, 1) moved by t lands at 1 + t,
    // and the level follows from (1 + t)² against 0.2, 0.4, 0.6, 0.8.
    const struct {
        double shift;
        int level;
    } cases[] = {{-0.2, 1}, {-0.3, 2}, {-0.5, 3}, {-0.7, 4}, {0.5, 0}};
    for (const auto& c : cases) {
        // Both matrices are reset for each case, because glTranslated multiplies onto the current
        // one and the shifts would add up.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(c.shift, c.shift, c.shift);
        EXPECT_EQ(object->chooseLevel(), c.level) << "shift " << c.shift;
    }
}

} // namespace
