/*
 * Builds a framebuffer object with its colour and depth attachments from the attributes of one XML
 * element. The constructor only checks the attributes and turns them into GL formats and counts,
 * making no GL calls; initialize() makes the GL objects from them and release() drops these,
 * keeping the definition for another round. bind() and unbind() bracket the drawing, with the
 * framebuffer to return to kept in m_previousFramebuffer. A bad attribute, a bad size or an
 * incomplete framebuffer ends in a QException naming the target.
 */
#include "QRenderTarget.h"

#include "QException.h"

#include "CurrentGLContext.h"

#include <vector>

namespace {

QException badAttribute(const QString& target, const QString& attribute, const QString& value) {
    return QException(QStringLiteral("FramebufferObject \"%1\": unsupported %2 \"%3\"!")
                          .arg(target, attribute, value));
}

// Gives the sized internal format for a channel list, or 0 for an unknown list. Case does not
// matter but order does: "rg" with 16 gives GL_RG16F, "BGR" gives 0. floatBits must already be 0,
// 16 or 32, as any other value would be taken for 32.
GLenum colorFormat(const QString& components, int floatBits) {
    static const struct {
        const char* components;
        GLenum fixed8, float16, float32;
    } formats[] = {
        {"RGBA", GL_RGBA8, GL_RGBA16F, GL_RGBA32F},
        {"RGB", GL_RGB8, GL_RGB16F, GL_RGB32F},
        {"RG", GL_RG8, GL_RG16F, GL_RG32F},
        {"R", GL_R8, GL_R16F, GL_R32F},
    };
    for (const auto& f : formats) {
        if (components.compare(QLatin1String(f.components), Qt::CaseInsensitive) == 0)
            return floatBits == 0 ? f.fixed8 : floatBits == 16 ? f.float16 : f.float32;
    }
    return 0;
}

// Acts on the texture bound at the time. GL's default minification filter expects mipmaps, and
// with only level 0 allocated the texture would count as incomplete, so a filter without mipmaps
// is required here.
void setTextureSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

QRenderTarget::QRenderTarget(QDomElement element) : QGLObject(std::move(element)) {
    const QDomElement& e = m_element;
    // An absent or empty attribute gives the fallback; text that is no integer, or a negative one,
    // throws. " 16 " reads as 16, while "16px" and "-1" are refused.
    auto intAttribute = [&](const char* attribute, int fallback) {
        const QString text = e.attribute(QLatin1String(attribute));
        if (text.isEmpty()) return fallback;
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || value < 0) throw badAttribute(m_name, QLatin1String(attribute), text);
        return value;
    };

    const int floatBits = intAttribute("float", 0);
    if (floatBits != 0 && floatBits != 16 && floatBits != 32)
        throw badAttribute(m_name, QStringLiteral("float"), e.attribute(QStringLiteral("float")));
    const QString components = e.attribute(QStringLiteral("components"), QStringLiteral("RGBA"));
    m_colorFormat = colorFormat(components, floatBits);
    if (m_colorFormat == 0) throw badAttribute(m_name, QStringLiteral("components"), components);

    m_targetCount = intAttribute("targets", 1);
    if (m_targetCount < 1 || m_targetCount > 8)
        throw badAttribute(m_name, QStringLiteral("targets"),
                           e.attribute(QStringLiteral("targets")));

    const QString texture = e.attribute(QStringLiteral("texture"), QStringLiteral("texture2D"));
    if (texture.compare(QLatin1String("texture2D"), Qt::CaseInsensitive) != 0)
        throw badAttribute(m_name, QStringLiteral("texture"), texture);

    const QString depthTarget =
        e.attribute(QStringLiteral("depthtarget"), QStringLiteral("texture"));
    if (depthTarget == QLatin1String("texture"))
        m_depthKind = DepthKind::Texture;
    else if (depthTarget == QLatin1String("renderbuffer"))
        m_depthKind = DepthKind::Renderbuffer;
    else if (depthTarget == QLatin1String("none"))
        m_depthKind = DepthKind::None;
    else
        throw badAttribute(m_name, QStringLiteral("depthtarget"), depthTarget);

    // An explicit 0 and a missing attribute both mean 24 bits; 32 selects a floating-point depth
    // format, unlike the other two.
    switch (intAttribute("depth", 0)) {
    case 0:
    case 24:
        m_depthFormat = GL_DEPTH_COMPONENT24;
        break;
    case 16:
        m_depthFormat = GL_DEPTH_COMPONENT16;
        break;
    case 32:
        m_depthFormat = GL_DEPTH_COMPONENT32F;
        break;
    default:
        throw badAttribute(m_name, QStringLiteral("depth"), e.attribute(QStringLiteral("depth")));
    }

    // A size of 0 passes here and is refused only by initialize(), since callers may still change
    // both fields before that.
    targetWidth = intAttribute("width", 512);
    targetHeight = intAttribute("height", 512);
}

QRenderTarget::~QRenderTarget() {
    release();
}

void QRenderTarget::initialize() {
    // Calling this again rebuilds the target, which is how a changed targetWidth or targetHeight
    // takes effect.
    if (isInitialized()) release();
    if (targetWidth <= 0 || targetHeight <= 0)
        throw QException(QStringLiteral("render target \"%1\": bad size %2 x %3!")
                             .arg(m_name)
                             .arg(targetWidth)
                             .arg(targetHeight));

    // Saved so that the caller's bindings can be put back, also when the framebuffer turns out
    // incomplete.
    GLint previousFramebuffer = 0, previousTexture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);

    m_context = CurrentGLContext::id();
    m_width = targetWidth;
    m_height = targetHeight;
    m_framebuffer = GLFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.id());

    m_colorTextures = GLTextures(m_targetCount);
    std::vector<GLenum> drawBuffers;
    for (int i = 0; i < m_targetCount; ++i) {
        glBindTexture(GL_TEXTURE_2D, m_colorTextures[i]);
        setTextureSampling();
        // With null data this only allocates storage; GL_RGBA and GL_FLOAT describe client pixels
        // that are not supplied, so the same pair serves every internal format in the table.
        glTexImage2D(GL_TEXTURE_2D, 0, m_colorFormat, m_width, m_height, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D,
                               m_colorTextures[i], 0);
        drawBuffers.push_back(GL_COLOR_ATTACHMENT0 + i);
    }
    // Fragment output i goes to colour texture i; without this call only attachment 0 would be
    // written.
    glDrawBuffers(m_targetCount, drawBuffers.data());

    if (m_depthKind == DepthKind::Texture) {
        m_depthTexture = GLTexture();
        glBindTexture(GL_TEXTURE_2D, m_depthTexture.id());
        setTextureSampling();
        // Sampling then returns the stored depth instead of the result of a comparison.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        glTexImage2D(GL_TEXTURE_2D, 0, m_depthFormat, m_width, m_height, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D,
                               m_depthTexture.id(), 0);
    } else if (m_depthKind == DepthKind::Renderbuffer) {
        m_depthRenderbuffer = GLRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer.id());
        glRenderbufferStorage(GL_RENDERBUFFER, m_depthFormat, m_width, m_height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  m_depthRenderbuffer.id());
    }

    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The status had to be read before this, because it concerns the framebuffer bound at that
    // moment.
    glBindTexture(GL_TEXTURE_2D, previousTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, previousFramebuffer);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        throw QException(QStringLiteral("render target \"%1\": framebuffer incomplete (0x%2)!")
                             .arg(m_name)
                             .arg(status, 4, 16, QLatin1Char('0')));
    }
}

void QRenderTarget::release() {
    // The owners delete while the context that made them is current; otherwise
    // they are dropped (they went with their context, or are out of reach).
    m_framebuffer = GLFramebuffer(NoCreate);
    m_colorTextures = GLTextures(NoCreate);
    m_depthTexture = GLTexture(NoCreate);
    m_depthRenderbuffer = GLRenderbuffer(NoCreate);
    m_width = m_height = 0;
    m_context = nullptr;
}

void QRenderTarget::bind() {
    if (!isInitialized())
        throw QException(QStringLiteral("render target \"%1\" is not initialised!").arg(m_name));
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Binding twice in a row must not record this target as its own predecessor: with the widget
    // on framebuffer 3 and this one being 5, the first bind() saves 3, the second sees 5 and keeps
    // 3, so unbind() still returns to 3.
    if (GLuint(previous) != m_framebuffer.id()) m_previousFramebuffer = GLuint(previous);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.id());
}

void QRenderTarget::unbind() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_previousFramebuffer);
}

GLuint QRenderTarget::getColorTexture(int index) const {
    // An index outside the allocated textures gives 0, as does any index while the target is
    // released.
    return index >= 0 && index < int(m_colorTextures.size()) ? m_colorTextures[index] : 0;
}
