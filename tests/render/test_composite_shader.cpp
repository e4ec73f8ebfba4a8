// The compositing programs: four layers of known colours and depths, merged by
// depth with blend weights, read back from a float target.
#include "CaseNames.h"
#include "FullScreenQuad.h"
#include "GLTestSupport.h"
#include "QRenderTarget.h"
#include "RenderFixtures.h"
#include "ZymCg.h"

#include <GL/glew.h>

#include <QDomDocument>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

using Color = std::array<float, 4>;

// A layer is one colour and one depth over its whole 4 x 4 target, so all 16 output pixels must
// come out alike and a single expected colour per case is enough.
struct Layer {
    Color color;
    double depth;
};

struct CompositeCase {
    const char* what;
    std::array<Layer, 4> layers;
    // Given in layer order, before the sort by depth: blends[2] belongs to layers[2] wherever that
    // layer ends up.
    std::array<double, 4> blends;
    Color expected;
    Color background{0, 0, 0, 0}; // the light field's, under the ray caster's colour
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CompositeCase. Without it a failing case is printed as raw bytes.
void PrintTo(const CompositeCase& c, std::ostream* os) {
    *os << c.what;
}

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

// The expected colours follow from going back to front with out = out * (1 - w) + layer * w. Four
// equal depths at weight 0.5 make red's share 0.5, 0.25, 0.125, 0.0625; white then adds 0.5,
// giving 0.5625. Where alpha is below 1, the background's share comes off first: 0.6 - (1 - 0.5) *
// 0.2 = 0.5. The share left uncovered at the end gets the background back, while alpha stays the
// covered part.
const CompositeCase kCases[] = {
    {"nearest layer wins with full blends",
     {{{kRed, 0.5}, {kGreen, 0.3}, {kBlue, 0.7}, {kWhite, 0.9}}},
     {1, 1, 1, 1},
     kGreen},
    {"nearest layer wins when it is the last one",
     {{{kRed, 0.5}, {kGreen, 0.6}, {kBlue, 0.7}, {kWhite, 0.1}}},
     {1, 1, 1, 1},
     kWhite},
    {"nearest layer wins when it is the first one",
     {{{kRed, 0.05}, {kGreen, 0.6}, {kBlue, 0.7}, {kWhite, 0.8}}},
     {1, 1, 1, 1},
     kRed},
    {"zero blends give transparent black",
     {{{kRed, 0.5}, {kGreen, 0.3}, {kBlue, 0.7}, {kWhite, 0.9}}},
     {0, 0, 0, 0},
     {0, 0, 0, 0}},
    {"equal depths keep their order: the later layer is drawn last",
     {{{kRed, 0.4}, {kGreen, 0.4}, {kBlue, 0.4}, {kWhite, 0.4}}},
     {1, 1, 1, 1},
     kWhite},
    {"equal depths keep their order: half weights show every exchange",
     {{{kRed, 0.4}, {kGreen, 0.4}, {kBlue, 0.4}, {kWhite, 0.4}}},
     {0.5, 0.5, 0.5, 0.5},
     {0.5625f, 0.625f, 0.75f, 0.9375f}},
    {"equal nearest depths: layer 1 over layer 0",
     {{{kRed, 0.2}, {kGreen, 0.2}, {kBlue, 0.7}, {kWhite, 0.9}}},
     {1, 1, 1, 1},
     kGreen},
    {"equal nearest depths: layer 2 over layer 1",
     {{{kRed, 0.9}, {kGreen, 0.2}, {kBlue, 0.2}, {kWhite, 0.95}}},
     {1, 1, 1, 1},
     kBlue},
    {"half-weighted near layer over a far one, back to front",
     {{{kRed, 0.2}, {kBlue, 0.6}, {kWhite, 1.0}, {kWhite, 1.0}}},
     {0.5, 1, 0, 0},
     {0.5f, 0, 0.5f, 1}},
    {"weights travel with their layers through the sort",
     {{{kBlue, 0.9}, {kWhite, 1.0}, {kRed, 0.1}, {kGreen, 0.5}}},
     {1, 0, 0.25, 0.5},
     // back to front: blue (1) -> green (0.5) -> red (0.25)
     {0.25f, 0.375f, 0.375f, 1}},
    // Layers carry coverage in alpha (an edge pixel half covered by the near
    // box), colour over the light field's background: the layer behind shows
    // through instead of the near layer's background.
    {"an edge pixel lets the layer behind show through",
     {{{{0.5f, 0, 0, 0.5f}, 0.2}, {kBlue, 0.6}, {kWhite, 1.0}, {kWhite, 1.0}}},
     {1, 1, 0, 0},
     {0.5f, 0, 0.5f, 1}},
    {"the background comes off an edge pixel's colour",
     {{{{0.6f, 0.1f, 0.1f, 0.5f}, 0.2}, {kBlue, 0.6}, {kWhite, 1.0}, {kWhite, 1.0}}},
     {1, 1, 0, 0},
     {0.5f, 0, 0.5f, 1},
     {0.2f, 0.2f, 0.2f, 1}},
    {"what no layer covers shows the background, covering nothing",
     {{{{0.2f, 0.3f, 0.4f, 0}, 1.0}, {{0.2f, 0.3f, 0.4f, 0}, 1.0}, {kWhite, 1.0}, {kWhite, 1.0}}},
     {1, 1, 0, 0},
     {0.2f, 0.3f, 0.4f, 0},
     {0.2f, 0.3f, 0.4f, 1}},
    {"a half-covered pixel over nothing: half the layer over the background",
     {{{{0.6f, 0.1f, 0.1f, 0.5f}, 0.2}, {kWhite, 1.0}, {kWhite, 1.0}, {kWhite, 1.0}}},
     {1, 0, 0, 0},
     {0.6f, 0.1f, 0.1f, 0.5f},
     {0.2f, 0.2f, 0.2f, 1}},
};

class CompositeShaderTest : public ::testing::TestWithParam<CompositeCase> {
protected:
    // The depth attachment is a texture because the compositing program samples the layers'
    // depths. The output target is made the same way, so it has a depth texture too.
    static std::unique_ptr<QRenderTarget> makeTarget(const char* floatBits) {
        QDomDocument doc;
        doc.setContent(
            QStringLiteral("<FramebufferObject name=\"layer\" components=\"RGBA\" float=\"%1\" "
                           "depthtarget=\"texture\" width=\"4\" height=\"4\"/>")
                .arg(QLatin1String(floatBits)));
        auto target = std::make_unique<QRenderTarget>(doc.documentElement());
        target->initialize();
        return target;
    }
};

TEST_P(CompositeShaderTest, MergesLayersByDepth) {
    const CompositeCase& c = GetParam();
    // Declared before the targets: locals are destroyed in reverse order, so the targets are gone
    // before the window is.
    gltest::GLWindow window;
    renderfixtures::registerOnlyPrograms({"vp_composite", "fp_composite"});
    ZymShaderProgram* vp = Zym::getVP(QStringLiteral("vp_composite"));
    ZymShaderProgram* fp = Zym::getFP(QStringLiteral("fp_composite"));

    // Each layer: its colour and depth everywhere, as a ray-cast pass leaves them.
    std::array<std::unique_ptr<QRenderTarget>, 4> layers;
    for (int i = 0; i < 4; ++i) {
        layers[i] = makeTarget("16");
        layers[i]->bind();
        glViewport(0, 0, 4, 4);
        const Color& color = c.layers[i].color;
        glClearColor(color[0], color[1], color[2], color[3]);
        // OpenGL clamps the clear depth to 0..1, so a case's depths must lie in that range to
        // reach the shader unchanged. Clearing stores them directly, with no geometry or
        // projection to round them.
        glClearDepth(c.layers[i].depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        layers[i]->unbind();
    }

    ZymParameterList fragmentParameters, vertexParameters;
    // New parameters are built from the program's own ones, so the textures and values set below
    // go into these lists and not into the program's.
    for (ZymShaderParameter* p : fp->parameters)
        fragmentParameters.append(new ZymShaderParameter(p));
    for (ZymShaderParameter* p : vp->parameters)
        vertexParameters.append(new ZymShaderParameter(p));
    // The order is fixed: a colour and a depth texture for each of the four layers at 0 to 7, the
    // blends at 8, the background at 9. The fatal check keeps the indexing below inside the list.
    ASSERT_EQ(fragmentParameters.size(), 10);
    for (int i = 0; i < 4; ++i) {
        // Layer i takes the entries 2i and 2i + 1, so layer 3 fills 6 and 7.
        fragmentParameters.at(2 * i)->texture = layers[i]->getColorTexture(0);
        fragmentParameters.at(2 * i + 1)->texture = layers[i]->getDepthTexture();
    }
    ASSERT_EQ(fragmentParameters.at(8)->name, QStringLiteral("blends"));
    // The copy below writes four values with no bound of its own, so the count is checked before
    // it.
    ASSERT_EQ(fragmentParameters.at(8)->valueCount, 4);
    std::copy(c.blends.begin(), c.blends.end(), fragmentParameters.at(8)->values);
    ASSERT_EQ(fragmentParameters.at(9)->name, QStringLiteral("background"));
    std::copy(c.background.begin(), c.background.end(), fragmentParameters.at(9)->values);

    // A float target keeps the result finer than the tolerance: one step of an 8-bit channel is
    // 1/255, about 0.004, and the comparison allows 0.001.
    std::unique_ptr<QRenderTarget> output = makeTarget("32");
    output->bind();
    glViewport(0, 0, 4, 4);
    // No case expects 0.3 in all four channels, so a pixel the quad misses fails the comparison,
    // also where transparent black is expected.
    glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The output's depth texture is not cleared above, so with the depth test on, the quad could
    // be rejected by whatever it holds.
    glDisable(GL_DEPTH_TEST);
    vp->activateProgram();
    fp->activateProgram();
    fp->setParameter(&fragmentParameters);
    vp->setParameter(&vertexParameters);
    drawFullScreenQuad();
    vp->deactivateProgram();
    fp->deactivateProgram();

    // The pixels are read while the output is still bound; after unbind the read would go to
    // another framebuffer.
    const std::vector<float> pixels = gltest::readPixelsRGBA(4, 4);
    output->unbind();
    for (int i = 0; i < 16; ++i)
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_NEAR(pixels[i * 4 + ch], c.expected[ch], 1e-3)
                << c.what << ", pixel " << i << ", channel " << ch;
    Zym::s_pCg->reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositeShaderTest, ::testing::ValuesIn(kCases),
                         casenames::NamedBy<&CompositeCase::what>());

} // namespace
