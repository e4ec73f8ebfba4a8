// The GL owners: what moving, releasing and destroying do to the names they
// hold, and that an owner whose context is gone calls no GL. The context guard,
// and the test support's check that any GL error fails the running test.
#include "GLArrayTexture.h"
#include "GLBuffer.h"
#include "GLContextGuard.h"
#include "GLDisplayLists.h"
#include "GLFramebuffer.h"
#include "GLProgram.h"
#include "GLRenderbuffer.h"
#include "GLSampler.h"
#include "GLShader.h"
#include "GLTestSupport.h"
#include "GLTexture.h"
#include "GLTextures.h"
#include "QOpenGLDatabase.h"
#include "QRenderTarget.h"
#include "StandaloneContext.h"

#include <GL/glew.h>

#include <QDomDocument>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Names made by glGen* become objects when first bound.
template <class Owner, class Bind> Owner boundOnce(Owner owner, Bind bind) {
    // Only the name is lent to bind. The owner is then moved out to the caller, so the name stays
    // valid and nothing is deleted on the way.
    bind(owner.id());
    return owner;
}

// One kind of owner: how to make one whose object exists, how to ask GL whether
// it exists, and how to delete a released name.
struct TextureKind {
    using Owner = GLTexture;
    // Binding 0 afterwards leaves no trace in the context; the object exists from its first bind
    // on.
    static Owner make() {
        return boundOnce(GLTexture(), [](GLuint id) {
            glBindTexture(GL_TEXTURE_2D, id);
            glBindTexture(GL_TEXTURE_2D, 0);
        });
    }
    static bool exists(GLuint id) { return glIsTexture(id); }
    static void destroy(GLuint id) { GLDelete::texture(id, 1); }
};

struct ArrayTextureKind {
    using Owner = GLArrayTexture;
    // This constructor takes format, size and layer count, and the object exists as soon as it
    // returns, so no extra bind is needed.
    static Owner make() { return GLArrayTexture(GL_RGBA8, 4, 4, 3); }
    static bool exists(GLuint id) { return glIsTexture(id); }
    static void destroy(GLuint id) { GLDelete::texture(id, 1); }
};

struct BufferKind {
    using Owner = GLBuffer;
    // Uploading data brings the buffer into being; the target is then unbound so that later GL
    // calls do not use it by accident.
    static Owner make() {
        GLBuffer buffer;
        const float data[3] = {1, 2, 3};
        buffer.setData(GL_ARRAY_BUFFER, sizeof data, data);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return buffer;
    }
    static bool exists(GLuint id) { return glIsBuffer(id); }
    static void destroy(GLuint id) { GLDelete::buffer(id, 1); }
};

struct FramebufferKind {
    using Owner = GLFramebuffer;
    // The previous binding is read and put back instead of binding 0, because a QOpenGLWidget
    // draws into a framebuffer of its own that is not number 0.
    static Owner make() {
        return boundOnce(GLFramebuffer(), [](GLuint id) {
            GLint previous = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            glBindFramebuffer(GL_FRAMEBUFFER, id);
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        });
    }
    static bool exists(GLuint id) { return glIsFramebuffer(id); }
    static void destroy(GLuint id) { GLDelete::framebuffer(id, 1); }
};

struct RenderbufferKind {
    using Owner = GLRenderbuffer;
    static Owner make() {
        return boundOnce(GLRenderbuffer(), [](GLuint id) {
            glBindRenderbuffer(GL_RENDERBUFFER, id);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        });
    }
    static bool exists(GLuint id) { return glIsRenderbuffer(id); }
    static void destroy(GLuint id) { GLDelete::renderbuffer(id, 1); }
};

struct SamplerKind {
    using Owner = GLSampler;
    // Unit 0 is cleared again, since a sampler left bound there would override the parameters of
    // textures used on that unit.
    static Owner make() {
        return boundOnce(GLSampler(), [](GLuint id) {
            glBindSampler(0, id);
            glBindSampler(0, 0);
        });
    }
    static bool exists(GLuint id) { return glIsSampler(id); }
    static void destroy(GLuint id) { GLDelete::sampler(id, 1); }
};

struct DisplayListsKind {
    using Owner = GLDisplayLists;
    // One owner holds three consecutive lists, and id() is the first of them.
    static Owner make() { return GLDisplayLists(3); }
    // The whole range.
    static bool exists(GLuint id) { return glIsList(id) && glIsList(id + 2); }
    // The count must match the 3 in make; a smaller one would leave lists of the range behind.
    static void destroy(GLuint id) { GLDelete::lists(id, 3); }
};

struct ShaderKind {
    using Owner = GLShader;
    // Shader and program names refer to objects from their creation, so neither kind needs a bind.
    static Owner make() { return GLShader(GL_FRAGMENT_SHADER); }
    static bool exists(GLuint id) { return glIsShader(id); }
    static void destroy(GLuint id) { GLDelete::shader(id, 1); }
};

struct ProgramKind {
    using Owner = GLProgram;
    static Owner make() { return GLProgram(); }
    static bool exists(GLuint id) { return glIsProgram(id); }
    static void destroy(GLuint id) { GLDelete::program(id, 1); }
};

// The window gives each test a current context before its body runs. As a fixture member it
// outlives the owners declared in the body, so their destructors still find that context.
template <class Kind> class GLOwnerTest : public ::testing::Test {
protected:
    gltest::GLWindow window;
};

using Kinds =
    ::testing::Types<TextureKind, ArrayTextureKind, BufferKind, FramebufferKind, RenderbufferKind,
                     SamplerKind, DisplayListsKind, ShaderKind, ProgramKind>;
// Each of the four typed tests below runs once for each of the nine kinds.
TYPED_TEST_SUITE(GLOwnerTest, Kinds);

TYPED_TEST(GLOwnerTest, EmptyOwnsNothingAndDestructionDeletes) {
    using Owner = typename TypeParam::Owner;
    // NoCreate makes an owner without asking GL for a name; it holds 0 and tests as false.
    const Owner empty{NoCreate};
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.id(), 0u);

    // Kept outside the block so that GL can be asked about the name after its owner has gone.
    GLuint id = 0;
    {
        const Owner owner = TypeParam::make();
        id = owner.id();
        ASSERT_TRUE(owner);
        EXPECT_TRUE(TypeParam::exists(id));
    }
    EXPECT_FALSE(TypeParam::exists(id));
}

TYPED_TEST(GLOwnerTest, MoveLeavesTheSourceEmptyAndDeletesNothing) {
    using Owner = typename TypeParam::Owner;
    Owner source = TypeParam::make();
    const GLuint id = source.id();

    Owner moved(std::move(source));
    // Reading a moved-from owner is intended: being empty, with name 0, is part of what a move
    // promises and keeps the name from being deleted twice.
    EXPECT_FALSE(source);
    EXPECT_EQ(source.id(), 0u);
    EXPECT_EQ(moved.id(), id);
    EXPECT_TRUE(TypeParam::exists(id));

    Owner assigned{NoCreate};
    // The target held nothing, so this assignment deletes nothing and the same name simply changes
    // owner.
    assigned = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(assigned.id(), id);
    EXPECT_TRUE(TypeParam::exists(id));

    // Assigning over an owner that holds an object deletes that object.
    assigned = TypeParam::make();
    // The replacement was made while the old object still existed, so it cannot have been given
    // the same name, and the check below really asks about the old object.
    EXPECT_NE(assigned.id(), 0u);
    EXPECT_FALSE(TypeParam::exists(id));
}

TYPED_TEST(GLOwnerTest, ReleaseHandsTheNameOverAndDeletesNothing) {
    GLuint id = 0;
    {
        auto owner = TypeParam::make();
        const GLuint expected = owner.id();
        // After this the owner is empty, so the end of the block deletes nothing and the caller
        // must delete the name.
        id = owner.release();
        EXPECT_EQ(id, expected);
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(TypeParam::exists(id));
    TypeParam::destroy(id);
    EXPECT_FALSE(TypeParam::exists(id));
}

TYPED_TEST(GLOwnerTest, WithoutItsContextCurrentNoGLIsCalled) {
    // Without any context current the object is dropped, not deleted.
    GLuint dropped = 0;
    {
        auto owner = TypeParam::make();
        dropped = owner.id();
        // Done inside the block, so the owner's destructor runs at the closing brace with no
        // context current.
        this->window.frame()->doneCurrent();
    }
    this->window.makeCurrent();
    // The object can be looked up again only with its context current; it has survived its owner
    // and is deleted by hand.
    EXPECT_TRUE(TypeParam::exists(dropped));
    TypeParam::destroy(dropped);

    // A context of its own numbers its names from 1 again: objects made there
    // carry the names of objects here. Once that context is gone, destroying
    // its owners with this context current must leave these alone.
    const auto victim = TypeParam::make();
    StandaloneContext other;
    ASSERT_TRUE(other.isValid());
    other.makeCurrent();
    gltest::installGLErrorCheck();
    std::vector<typename TypeParam::Owner> gone;
    // Makes owners until their names reach the victim's: if the victim is 5 and names rise by one,
    // five are made. The limit of 256 ends the loop if names never get that far, and the assertion
    // after it then fails.
    while (gone.size() < 256 && (gone.empty() || gone.back().id() < victim.id()))
        gone.push_back(TypeParam::make());
    ASSERT_GE(gone.back().id(), victim.id());
    // The order matters: the context is destroyed while its owners still hold names, and the
    // window's context is made current before they are cleared. A delete by number alone would
    // then hit the victim.
    other.destroy();
    this->window.makeCurrent();
    gone.clear();
    EXPECT_TRUE(TypeParam::exists(victim.id()));
}

TEST(GLTexturesTest, ManyNamesAreMovedReleasedAndDeletedTogether) {
    gltest::GLWindow window;
    // A count of zero is allowed and gives an owner of no names.
    EXPECT_TRUE(GLTextures(0).empty());

    std::vector<GLuint> names;
    {
        GLTextures textures(4);
        ASSERT_EQ(textures.size(), 4u);
        // glIsTexture is true only for names that have been bound once, so each is bound before it
        // is asked about.
        for (GLuint name : textures.ids()) {
            glBindTexture(GL_TEXTURE_2D, name);
            EXPECT_TRUE(glIsTexture(name));
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // Copied before the move, which leaves textures without names to compare with.
        names = textures.ids();
        GLTextures moved(std::move(textures));
        EXPECT_TRUE(textures.empty());
        EXPECT_EQ(moved.ids(), names);
        for (GLuint name : names)
            EXPECT_TRUE(glIsTexture(name)) << name;
    }
    // The end of the block destroyed both owners: moved deleted all four names, and the emptied
    // textures had none to delete.
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;

    GLTextures kept(2);
    for (GLuint name : kept.ids())
        glBindTexture(GL_TEXTURE_2D, name);
    // The names now belong to the vector. Moving and destroying the emptied owner in the next
    // block must not touch them, so they are deleted by hand at the end.
    std::vector<GLuint> released = kept.release();
    EXPECT_TRUE(kept.empty());
    { GLTextures gone = std::move(kept); }
    for (GLuint name : released)
        EXPECT_TRUE(glIsTexture(name)) << name;
    glDeleteTextures(GLsizei(released.size()), released.data());
}

TEST(GLArrayTextureTest, HoldsItsLayersAndUploadsOne) {
    gltest::GLWindow window;
    GLArrayTexture array(GL_RGBA8, 2, 2, 3);
    const unsigned char red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Layers count from 0, so this fills the last of the three.
    array.setLayer(2, GL_RGBA, GL_UNSIGNED_BYTE, red);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array.id());
    GLint layers = 0;
    // For an array texture the depth of a level is its number of layers.
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY, 0, GL_TEXTURE_DEPTH, &layers);
    EXPECT_EQ(layers, 3);
    // 2 * 2 pixels of 4 bytes make 16 bytes a layer, 48 for all three; layer 2 therefore starts at
    // byte 32, where the comparison below begins.
    std::vector<unsigned char> pixels(2 * 2 * 4 * 3);
    // Rows are written without padding, which the byte offsets below depend on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin() + 32, pixels.end()),
              std::vector<unsigned char>(red, red + 16));
}

TEST(GLContextLifetimeTest, AFrameGoingAwayFreesTheTargetsMadeInItsContext) {
    gltest::GLWindow staying;
    // Made after staying, so its context is the current one when the target is initialized. It is
    // held by pointer so that it can be destroyed in the middle of the test.
    auto going = std::make_unique<gltest::GLWindow>(32, 32);
    QDomDocument document;
    document.setContent(QStringLiteral("<OpenGL><FramebufferObject name=\"goesWithTheFrame\" "
                                       "width=\"8\" height=\"8\"/></OpenGL>"));
    QOpenGLDatabase* database = QOpenGLDatabase::database();
    database->init(document.documentElement(), true);
    QRenderTarget* target = database->getRenderTarget(QStringLiteral("goesWithTheFrame"));
    ASSERT_TRUE(target);
    target->initialize();
    // Read while the target still holds them, to have names to ask about once the frame has gone.
    const GLuint color = target->getColorTexture(0), depth = target->getDepthTexture();
    ASSERT_TRUE(glIsTexture(color) && glIsTexture(depth));

    // The database still holds the target object, so it can be asked: it must have given up its GL
    // objects together with their context.
    going.reset();
    EXPECT_FALSE(target->isInitialized());
    // glIsTexture needs a current context, and the one the textures were made in no longer exists.
    staying.makeCurrent();
    EXPECT_FALSE(glIsTexture(color));
    EXPECT_FALSE(glIsTexture(depth));
    // Takes the target out of the shared database, so later tests do not find it.
    database->clear();
}

TEST(GLContextGuardTest, MakesTheWidgetCurrentAndRestoresWhatWasCurrent) {
    gltest::GLWindow first, second;
    const void* firstContext = first.frame()->context();
    const void* secondContext = second.frame()->context();

    first.makeCurrent();
    {
        // Lives in a block of its own so that its destructor has restored the first context before
        // the check that follows.
        GLContextGuard current(second.frame());
        EXPECT_TRUE(current.isCurrent());
        EXPECT_EQ(CurrentGLContext::id(), secondContext);
    }
    EXPECT_EQ(CurrentGLContext::id(), firstContext);

    // With nothing current beforehand, the guard must leave nothing current instead of keeping the
    // second context.
    first.frame()->doneCurrent();
    { GLContextGuard current(second.frame()); }
    EXPECT_EQ(CurrentGLContext::id(), nullptr);

    // Here the guarded widget is already current, and it must stay so after the guard has gone.
    second.makeCurrent();
    { GLContextGuard current(second.frame()); }
    EXPECT_EQ(CurrentGLContext::id(), secondContext);

    // A widget never shown has no context: nothing changes.
    ZymGLFrame hidden(nullptr, nullptr);
    {
        GLContextGuard current(&hidden);
        // isCurrent tells the caller whether GL may be used inside the guard's scope.
        EXPECT_FALSE(current.isCurrent());
        EXPECT_EQ(CurrentGLContext::id(), secondContext);
    }
    EXPECT_EQ(CurrentGLContext::id(), secondContext);
}

TEST(GLErrorCheckTest, AGLErrorFailsTheRunningTest) {
    gltest::GLWindow window;
    // glEnable rejects this value, and the macro passes only if exactly one non-fatal failure
    // containing "GL error" is raised during the call, so the expected failure does not fail this
    // test.
    EXPECT_NONFATAL_FAILURE(glEnable(GLenum(0x7FFF)), "GL error");
    // The check leaves the error flag set; reading it here also clears it.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
}

} // namespace
