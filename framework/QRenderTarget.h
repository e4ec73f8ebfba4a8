#pragma once

#include "GLFramebuffer.h"
#include "GLRenderbuffer.h"
#include "GLTexture.h"
#include "GLTextures.h"
#include "QGLObject.h"

#include <GL/glew.h>

// An offscreen render target: a framebuffer object with one or more colour
// textures and a depth texture (or renderbuffer), defined by a
// `FramebufferObject` element:
//   components  "RGBA" | "RGB" | "RG" | "R"     colour channels
//   float       "0" (8-bit) | "16" | "32"        bits per channel of floating-point colour
//   targets     "1" … "8"                        colour textures (draw buffers)
//   texture     "texture2D"                      colour texture kind
//   depthtarget "texture" | "renderbuffer" | "none"
//   width, height                                initial size in pixels
//   depth       "0" (24 bits) | "16" | "24" | "32"  depth bits
// GL objects exist between initialize() and release(); both need the GL context
// current (without it, release() only forgets them: see GLOwner). initialize() uses targetWidth ×
// targetHeight, which callers may set first.
class QRenderTarget : public QGLObject {
public:
    explicit QRenderTarget(QDomElement element);
    ~QRenderTarget() override;

    int targetWidth = 0;
    int targetHeight = 0;

    void initialize();
    void release();
    bool isInitialized() const { return bool(m_framebuffer); }

    // Draws into this target from now on.
    void bind();
    // Returns to the framebuffer that was bound when bind() was called: the
    // widget's own framebuffer while it paints or is made current.
    void unbind();

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    GLuint getColorTexture(int index) const;
    GLuint getDepthTexture() const { return m_depthTexture.id(); }
    GLuint framebuffer() const { return m_framebuffer.id(); }
    // The context that initialize() ran in; null when released.
    const void* context() const { return m_context; }

    int colorTargetCount() const { return m_targetCount; }
    GLenum colorInternalFormat() const { return m_colorFormat; }

private:
    GLenum m_colorFormat = GL_RGBA16F;
    GLenum m_depthFormat = GL_DEPTH_COMPONENT24;
    int m_targetCount = 1;
    enum class DepthKind { Texture, Renderbuffer, None } m_depthKind = DepthKind::Texture;

    const void* m_context = nullptr;
    int m_width = 0;
    int m_height = 0;
    GLFramebuffer m_framebuffer{NoCreate};
    GLuint m_previousFramebuffer = 0;
    GLTextures m_colorTextures{NoCreate};
    GLTexture m_depthTexture{NoCreate};
    GLRenderbuffer m_depthRenderbuffer{NoCreate};
};
