/*
 * Renders pictures of a light field file into a framebuffer of its own and returns them as images,
 * without a widget. Construction loads the shaders and then the light field, and derives the edge
 * lengths that level choices are based on. Each render checks the image set, fits the framebuffer
 * to the view, draws through the same render object the viewer uses and reads the pixels back. The
 * framebuffer is kept between pictures and remade when the size changes.
 */
#include "OffscreenLightFieldView.h"

#include "GLFramebuffer.h"
#include "GLRenderbuffer.h"
#include "LoadCameraView.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QPrismo.h"
#include "ShaderSources.h"
#include "ZymCg.h"

#include <GL/glew.h>

#include <QDomDocument>
#include <QFileInfo>

#include <vector>

struct OffscreenLightFieldView::Parts {
    std::unique_ptr<QLightFieldRenderObject> object;
    // Computed once after loading; its length also decides how many levels can be drawn.
    std::vector<double> typicalEdges;
    // The picture's framebuffer, made for the size last drawn.
    GLFramebuffer framebuffer{NoCreate};
    GLRenderbuffer colour{NoCreate}, depth{NoCreate};
    int width = 0, height = 0;

    void makeFramebuffer(int w, int h);
};

void OffscreenLightFieldView::Parts::makeFramebuffer(int w, int h) {
    if (framebuffer && w == width && h == height) return;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    // The size is checked before the old objects are replaced, so a refused size leaves the
    // previous framebuffer usable. Sizes below 1 are refused here as well, which covers render's
    // later steps.
    if (w < 1 || h < 1 || w > largest || h > largest)
        throw QException(QStringLiteral("a %1x%2 picture is beyond what the GL draws (%3 a side)")
                             .arg(w)
                             .arg(h)
                             .arg(largest));
    framebuffer = GLFramebuffer{};
    colour = GLRenderbuffer{};
    depth = GLRenderbuffer{};
    const GLenum status = attachColourAndDepth(framebuffer, colour, depth, w, h);
    // Framebuffer 0 is bound before the status is judged, so a throw does not leave the new one
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw QException(
            QStringLiteral("the GL cannot draw a %1x%2 picture (framebuffer status 0x%3)")
                .arg(w)
                .arg(h)
                .arg(status, 0, 16));
    width = w;
    height = h;
}

OffscreenLightFieldView::OffscreenLightFieldView(const QString& lightFieldFile,
                                                 LightFieldStream::Progress progress)
    : m_parts(std::make_unique<Parts>()) {
    // The shader registry is filled before the render object is created and initialized.
    ShaderSources::reloadRegistry(ZymCg::instance());
    // The element the viewer builds for a light field opened by itself, with
    // the file's full path so that no folder is guessed.
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("LightField"));
    element.setAttribute(QStringLiteral("name"), QFileInfo(lightFieldFile).baseName());
    element.setAttribute(QStringLiteral("file"), QFileInfo(lightFieldFile).absoluteFilePath());
    document.appendChild(element);
    m_parts->object = std::make_unique<QLightFieldRenderObject>(element);
    // The progress callback is a static shared by all render objects. The destructor clears it
    // even when initialize throws, so no later load calls a callback meant for this one.
    struct ResetProgress {
        ~ResetProgress() { QLightFieldRenderObject::loadProgress = nullptr; }
    } reset;
    QLightFieldRenderObject::loadProgress = std::move(progress);
    m_parts->object->initialize();
    // Has to follow initialize, because lightField() dereferences the data that loading provides.
    m_parts->typicalEdges = LevelOfDetail::typicalEdges(lightField().parameterization);
}

OffscreenLightFieldView::~OffscreenLightFieldView() {
    if (m_parts->object) m_parts->object->release();
}

// The reference points into the render object's data, so it must not be used after this view is
// destroyed.
const LightField& OffscreenLightFieldView::lightField() const {
    return *m_parts->object->lightFieldData->lightField();
}

int OffscreenLightFieldView::drawableLevels() const {
    return LevelOfDetail::drawableCount(int(m_parts->typicalEdges.size()));
}

int OffscreenLightFieldView::levelFor(const CameraView& view, const LevelOfDetail& choice) const {
    return choice.levelFor(m_parts->typicalEdges, view);
}

QImage OffscreenLightFieldView::render(const CameraView& view, int imageSet, int level) {
    const LightField& lf = lightField();
    // Checked before any GL work, so a wrong index changes neither the framebuffer nor the state.
    if (imageSet < 0 || imageSet >= int(lf.imageSets.size()))
        throw QException(QStringLiteral("the light field has no image set %1 (it has %2)")
                             .arg(imageSet)
                             .arg(lf.imageSets.size()));
    m_parts->makeFramebuffer(view.width, view.height);
    // What the viewer widget's paint does for a light field: its framebuffer,
    // the viewport, the image set, the clear colour, depth test, the camera.
    glBindFramebuffer(GL_FRAMEBUFFER, m_parts->framebuffer.id());
    glViewport(0, 0, view.width, view.height);
    // The image set and the camera are both chosen before the object renders, since the render
    // call itself is given only the level.
    m_parts->object->renderer->setImageSet(imageSet);
    const auto& bg = lf.backgroundColor;
    glClearColor(bg[0], bg[1], bg[2], bg[3]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    loadCameraView(view);
    m_parts->object->render(level);
    // Read back as the widget's picture is: the bytes as drawn, alpha dropped.
    QImage picture(view.width, view.height, QImage::Format_RGBA8888);
    // RGBA rows are multiples of four bytes, as QImage's rows are, so GL can write straight into
    // the image: a 3 pixel row takes 12 bytes in both.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, view.width, view.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.bits());
    // Leaves framebuffer 0 bound, not the one bound before the call; a caller drawing elsewhere
    // has to bind its own again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL delivers the bottom row first and QImage keeps the top row first, hence the vertical
    // flip. Format_RGB32 then ignores the alpha that was drawn.
    return picture.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}
