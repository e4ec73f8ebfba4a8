// Render targets: construction from FramebufferObject elements, and real GL
// drawing into the colour and depth textures.
#include "GLTestSupport.h"
#include "QException.h"
#include "QRenderTarget.h"

#include <GL/glew.h>

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Builds render targets from FramebufferObject elements and checks what they report, then draws
// into them with a real GL context and reads the textures back. Parsing needs no context; the GL
// objects come with initialize(), which takes its size from targetWidth and targetHeight, and go
// with release(). Each call of the helper refills one static document, so the tests construct a
// target from the element straight away.
QDomElement element(const QString& xml) {
    static QDomDocument document; // keeps the nodes of the last element alive
    document.setContent(xml);
    return document.documentElement();
}

const char* kOffscreen =
    "<FramebufferObject name=\"offscreen0\" components=\"RGBA\" float=\"16\" targets=\"1\" "
    "texture=\"texture2D\" depthtarget=\"texture\" width=\"512\" height=\"512\" depth=\"0\"/>";

// No window is created here, so the constructor has to manage without a GL context and leave the
// target uninitialised.
TEST(RenderTargetTest, ReadsItsDefinition) {
    QRenderTarget target(element(QString::fromLatin1(kOffscreen)));
    EXPECT_EQ(target.name(), QStringLiteral("offscreen0"));
    EXPECT_EQ(target.targetWidth, 512);
    EXPECT_EQ(target.targetHeight, 512);
    EXPECT_EQ(target.colorInternalFormat(), GLenum(GL_RGBA16F));
    EXPECT_EQ(target.colorTargetCount(), 1);
    EXPECT_FALSE(target.isInitialized());
}

TEST(RenderTargetTest, RejectsUnsupportedAttributes) {
    // Each element carries one bad attribute and leaves out most others. The counts 0 and 9 test
    // the limit on targets from both sides.
    const char* bad[] = {
        "<FramebufferObject name=\"t\" components=\"CMYK\"/>",
        "<FramebufferObject name=\"t\" float=\"12\"/>",
        "<FramebufferObject name=\"t\" targets=\"0\"/>",
        "<FramebufferObject name=\"t\" targets=\"9\"/>",
        "<FramebufferObject name=\"t\" texture=\"texture3D\"/>",
        "<FramebufferObject name=\"t\" depthtarget=\"stencil\"/>",
        "<FramebufferObject name=\"t\" width=\"-4\"/>",
        "<FramebufferObject name=\"t\" depth=\"8\"/>",
    };
    for (const char* xml : bad) {
        EXPECT_THROW(QRenderTarget(element(QString::fromLatin1(xml))), QException) << xml;
    }
}

TEST(RenderTargetTest, HoldsWhatWasDrawnAndReturnsToTheWidget) {
    // Declared before the target, so it is destroyed after it and the GL context outlives the
    // target.
    gltest::GLWindow window(32, 32);
    QRenderTarget target(element(QString::fromLatin1(kOffscreen)));
    // The fields override the 512 x 512 of the definition, provided they are set before
    // initialize(). Unequal sides reveal a swapped width and height.
    target.targetWidth = 8;
    target.targetHeight = 4;
    target.initialize();
    ASSERT_TRUE(target.isInitialized());
    EXPECT_EQ(target.getWidth(), 8);
    EXPECT_EQ(target.getHeight(), 4);
    EXPECT_NE(target.getColorTexture(0), 0u);
    // There is only one colour target. An index past the end gives 0, the name GL never hands out
    // for a texture, instead of throwing.
    EXPECT_EQ(target.getColorTexture(1), 0u);
    EXPECT_NE(target.getDepthTexture(), 0u);

    target.bind();
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target.framebuffer());

    // Clear to a colour beyond 8 bits of precision and to far depth, then draw a
    // quad at a known depth over the right half.
    glViewport(0, 0, 8, 4);
    // These components are sums of powers of two that a 16-bit float holds exactly, so they can be
    // compared tightly after reading back.
    glClearColor(0.25f, 0.5f, 0.125f, 0.75f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Without the depth test GL writes no depth either, and the quad would leave the depth texture
    // at 1.0.
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    // With both matrices the identity, vertex coordinates are clip coordinates: x from 0 to 1
    // covers pixels 4 to 7 of the 8.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS); // z = 0.5 in clip space gives window depth 0.75
    glVertex3f(0.0f, -1.0f, 0.5f);
    glVertex3f(1.0f, -1.0f, 0.5f);
    glVertex3f(1.0f, 1.0f, 0.5f);
    glVertex3f(0.0f, 1.0f, 0.5f);
    glEnd();
    target.unbind();

    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The window draws into a framebuffer object of its own, so unbind() has to return to that one
    // and not assume 0.
    EXPECT_EQ(GLuint(bound), window.frame()->defaultFramebufferObject());

    const std::vector<float> color = gltest::readTextureRGBA(target.getColorTexture(0), 8, 4);
    const std::vector<float> depth = gltest::readDepthTexture(target.getDepthTexture(), 8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Four floats per pixel, row after row: pixel (4, 0) starts at index 16.
            const float* p = &color[(y * 8 + x) * 4];
            const bool covered = x >= 4;
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_FLOAT_EQ(p[0], covered ? 1.0f : 0.25f);
            EXPECT_FLOAT_EQ(p[1], covered ? 0.0f : 0.5f);
            EXPECT_FLOAT_EQ(p[2], covered ? 0.0f : 0.125f);
            EXPECT_FLOAT_EQ(p[3], covered ? 1.0f : 0.75f);
            // Depth may be stored in fixed point, where 0.75 need not be exact, so a small
            // tolerance is allowed.
            EXPECT_NEAR(depth[y * 8 + x], covered ? 0.75f : 1.0f, 1e-6);
        }
    }

    target.release();
    EXPECT_FALSE(target.isInitialized());
    EXPECT_THROW(target.bind(), QException);
}

TEST(RenderTargetTest, ResizesWhenInitialisedAgain) {
    gltest::GLWindow window;
    QRenderTarget target(element(QString::fromLatin1(kOffscreen)));
    target.targetWidth = target.targetHeight = 16;
    target.initialize();
    const GLuint firstTexture = target.getColorTexture(0);
    target.targetWidth = 20;
    target.targetHeight = 10;
    target.initialize();
    EXPECT_EQ(target.getWidth(), 20);
    EXPECT_EQ(target.getHeight(), 10);
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, target.getColorTexture(0));
    // Asks GL for the real storage size, which getWidth() and getHeight() alone would not prove.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 10);
    // GL may reuse a deleted name for the new texture, so a live first name is wrong only when it
    // differs from the present one.
    EXPECT_EQ(glIsTexture(firstTexture) == GL_TRUE && firstTexture != target.getColorTexture(0),
              false)
        << "the first colour texture must be deleted";
}

} // namespace
