// The shader registry: the shader-init document, compiling by name, and loading
// parameters into programs, immediately and through display lists.
#include "FullScreenQuad.h"
#include "GLTestSupport.h"
#include "QException.h"
#include "QRenderTarget.h"
#include "ZymCg.h"

#include <GL/glew.h>

#include <QDomDocument>

#include <gtest/gtest.h>

namespace {

// Takes the shared shader registry through its whole use: source text is registered by name, the
// init document declares the parameters, getVP and getFP hand out compiled programs, and
// setParameter loads values into an active one. What arrived in the shader is judged by drawing a
// quad into a small float target and reading one pixel. The registry is global, so the fixture
// resets it around each test.
const char* kInit = R"(<?xml version="1.0" encoding="utf-8"?>
<ZymShaderInit version="0.1 ">
  <ZymShader type="vertex" name="reg_vp">
    <AutoParameter name="ModelViewProj" matrix="modelviewproj" transform="identity" order="col_major"/>
    <Parameter name="scale" type="float"/>
  </ZymShader>
  <ZymShader type="fragment" name="reg_fp">
    <Parameter name="tint" type="float4"/>
    <Parameter name="columns" type="float3x3" order="col_major"/>
    <Parameter name="rows" type="float3x3"/>
    <Parameter name="picture" type="sampler2D"/>
    <Parameter name="mode" type="float"/>
    <Parameter name="unused" type="float2"/>
  </ZymShader>
  <ZymShader type="fragment" name="reg_mismatch">
    <Parameter name="tint" type="sampler2D"/>
  </ZymShader>
  <ZymShader type="fragment" name="reg_short">
    <Parameter name="tint" type="float3"/>
    <Parameter name="mode" type="float"/>
  </ZymShader>
</ZymShaderInit>)";

// The position is multiplied by scale, so a test that activates this program must load a nonzero
// scale or the quad shrinks to a point and covers nothing.
const char* kVertex = R"(#version 120
uniform float scale;
void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(gl_Vertex.xyz * scale, 1.0);
              gl_TexCoord[0] = gl_MultiTexCoord0; })";

// mode 0: tint; 1: first column of `columns`; 2: first column of `rows`; 3: the picture.
const char* kFragment = R"(#version 120
uniform vec4 tint;
uniform mat3 columns;
uniform mat3 rows;
uniform sampler2D picture;
uniform float mode;
void main() {
    if (mode < 0.5) gl_FragColor = tint;
    else if (mode < 1.5) gl_FragColor = vec4(columns * vec3(1.0, 0.0, 0.0), 1.0);
    else if (mode < 2.5) gl_FragColor = vec4(rows * vec3(1.0, 0.0, 0.0), 1.0);
    else gl_FragColor = texture2D(picture, gl_TexCoord[0].xy);
})";

// Gives each test a GL context, a registry filled from the texts above and, on request, a target
// to draw into. Tests change copies of the declared parameters, so the declarations held by the
// programs stay as they were read.
class ShaderRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry->reset();
        registry->registerShaderCode(QStringLiteral("reg_vp"), QString::fromLatin1(kVertex));
        registry->registerShaderCode(QStringLiteral("reg_fp"), QString::fromLatin1(kFragment));
        // The three fragment names share one text, so the tests on mismatched and shortened
        // declarations differ from the normal case only in what the init document says.
        registry->registerShaderCode(QStringLiteral("reg_mismatch"),
                                     QString::fromLatin1(kFragment));
        registry->registerShaderCode(QStringLiteral("reg_short"), QString::fromLatin1(kFragment));
        registry->readShaderInit(QString::fromLatin1(kInit));
    }
    // Runs before the members are destroyed, so the window's context still exists while the
    // registry lets go of its programs.
    void TearDown() override { registry->reset(); }

    // A 4 × 4 float target to draw into and read back exactly.
    void bindTarget() {
        QDomDocument doc;
        doc.setContent(QStringLiteral(
            "<FramebufferObject name=\"t\" float=\"32\" width=\"4\" height=\"4\"/>"));
        // The target is built while the local document is alive and is used after it is gone, so
        // it must have taken what it needs by then.
        target = std::make_unique<QRenderTarget>(doc.documentElement());
        target->initialize();
        target->bind();
        gltest::startDrawing(4, 4, {0, 0, 0, 0}, false);
    }
    static void drawQuad() { drawFullScreenQuad(); }
    // Reads from the framebuffer bound at the time, so it has to be called before the target is
    // unbound.
    static std::vector<float> centrePixel() {
        std::vector<float> p(4);
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_FLOAT, p.data());
        return p;
    }
    // Copies a declared parameter, adds the copy to the list and returns that same object. Values
    // written through the pointer later are therefore seen by the next setParameter on the list.
    // The name must be declared for the program.
    static ZymShaderParameter* copyOf(ZymShaderProgram* program, const char* name,
                                      ZymParameterList& list) {
        ZymShaderParameter* p =
            new ZymShaderParameter(program->parameters.find(QLatin1String(name)));
        list.append(p);
        return p;
    }

    ZymCg* registry = Zym::s_pCg;
    // Declared before target: members are destroyed in reverse order, so the context is still
    // there when the target goes.
    gltest::GLWindow window;
    std::unique_ptr<QRenderTarget> target;
};

TEST_F(ShaderRegistryTest, DeclaresParametersInDocumentOrder) {
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_fp"));
    QStringList names;
    for (ZymShaderParameter* p : fp->parameters)
        names << p->name;
    EXPECT_EQ(names, QStringList({"tint", "columns", "rows", "picture", "mode", "unused"}));
    // The count follows from the declared type: float4 has 4 values and float3x3 has 9.
    EXPECT_EQ(fp->parameters.at(0)->valueCount, 4);
    EXPECT_EQ(fp->parameters.at(1)->valueCount, 9);
    EXPECT_TRUE(fp->parameters.at(1)->columnMajor);
    EXPECT_FALSE(fp->parameters.at(2)->columnMajor);
    // The first sampler gets unit 0 although it is the fourth parameter, so units are not
    // parameter positions.
    EXPECT_EQ(fp->parameters.at(3)->textureUnit, 0);

    ZymShaderProgram* vp = registry->getVP(QStringLiteral("reg_vp"));
    // The AutoParameter is kept in its own list and does not count among the ordinary parameters.
    ASSERT_EQ(vp->parameters.size(), 1);
    EXPECT_EQ(vp->parameters.at(0)->name, QStringLiteral("scale"));
    ASSERT_EQ(vp->autoParameters.size(), 1);
    EXPECT_EQ(vp->autoParameters.at(0).name, QStringLiteral("ModelViewProj"));
    EXPECT_EQ(registry->getVP(QStringLiteral("reg_vp")), vp) << "one object per name";
}

TEST_F(ShaderRegistryTest, RefusesWhatItCannotHandOut) {
    const struct {
        const char* name;
        // Chooses getVP or getFP. The last two cases ask for a registered name as the wrong kind,
        // which must be refused just like an unknown name.
        bool vertex;
    } cases[] = {{"nothing_registered", false}, {"reg_fp", true}, {"reg_vp", false}};
    for (const auto& c : cases) {
        const QString name = QLatin1String(c.name);
        EXPECT_THROW(c.vertex ? registry->getVP(name) : registry->getFP(name), QException)
            << c.name;
    }
}

TEST_F(ShaderRegistryTest, BadShaderInitDocumentsThrow) {
    // In turn: an unknown parameter type, an unknown kind of shader, a wrong root element and XML
    // that breaks off.
    const char* bad[] = {
        "<ZymShaderInit><ZymShader type=\"vertex\" name=\"x\"><Parameter name=\"p\" "
        "type=\"half5\"/></ZymShader></ZymShaderInit>",
        "<ZymShaderInit><ZymShader type=\"geometry\" name=\"x\"/></ZymShaderInit>",
        "<NotShaders/>",
        "<ZymShaderInit><ZymShader",
    };
    for (const char* xml : bad)
        EXPECT_THROW(registry->readShaderInit(QString::fromLatin1(xml)), QException) << xml;
}

TEST_F(ShaderRegistryTest, CompileErrorCarriesTheDriverLog) {
    // This name does not appear in the init document, so getFP has to reach the compiler without
    // any declared parameters.
    registry->registerShaderCode(
        QStringLiteral("broken_fp"),
        QStringLiteral("#version 120\nvoid main() { gl_FragColor = undefinedThing; }\n"));
    try {
        registry->getFP(QStringLiteral("broken_fp"));
        FAIL() << "a broken program must throw";
    } catch (const QException& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("broken_fp"))) << qPrintable(e.message());
        // The undeclared identifier occurs only in the program text and in the compiler's
        // complaint about it, so finding it shows that the detail was passed on.
        EXPECT_TRUE(e.message().contains(QLatin1String("undefinedThing")))
            << qPrintable(e.message());
    }
}

TEST_F(ShaderRegistryTest, DeclaredTypeMustMatchTheProgramText) {
    // Fetching the program succeeds; the clash between the declared sampler2D and the vec4 in the
    // text comes to light only on activation.
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_mismatch"));
    EXPECT_THROW(fp->activateProgram(), QException);
    // Called although activation failed, so it has to cope with a program that never became fully
    // active.
    fp->deactivateProgram();
}

TEST_F(ShaderRegistryTest, VectorDeclaredShorterIsUploadedWithTheProgramsLength) {
    // "tint" is declared with three values but the program text has four: all four arrive.
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_short"));
    bindTarget();
    fp->activateProgram();
    ZymParameterList list;
    ZymShaderParameter* tint = copyOf(fp, "tint", list);
    // The fourth value lies beyond the declared float3, so the values array must have room for
    // more than the declaration asks for.
    const double values[4] = {0.1, 0.2, 0.3, 0.4};
    std::copy(values, values + 4, tint->values);
    // Left at its initial value, which must be 0 for the shader to output the tint.
    copyOf(fp, "mode", list);
    fp->setParameter(&list);
    drawQuad();
    const std::vector<float> p = centrePixel();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(p[i], values[i], 1e-6) << i;
    fp->deactivateProgram();
    target->unbind();
}

TEST_F(ShaderRegistryTest, SetParameterNeedsTheProgramActive) {
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_fp"));
    // GL uniform uploads go to the program in use, so without activation the values would have
    // nowhere to go.
    EXPECT_THROW(fp->setParameter(&fp->parameters), QException);
}

TEST_F(ShaderRegistryTest, LoadsNumbersMatricesAndSamplers) {
    ZymShaderProgram* vp = registry->getVP(QStringLiteral("reg_vp"));
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_fp"));
    bindTarget();

    // A 1 × 1 texture of a known colour for the sampler.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With a single texel, each texture coordinate in the quad gives the same colour.
    const float texel[4] = {0.75f, 0.5f, 0.25f, 1.0f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unbound again, so the shader can only get the texture through picture->texture.
    glBindTexture(GL_TEXTURE_2D, 0);

    ZymParameterList vertexParameters;
    copyOf(vp, "scale", vertexParameters)->values[0] = 1.0;
    ZymParameterList list;
    ZymShaderParameter* tint = copyOf(fp, "tint", list);
    ZymShaderParameter* columns = copyOf(fp, "columns", list);
    ZymShaderParameter* rows = copyOf(fp, "rows", list);
    ZymShaderParameter* picture = copyOf(fp, "picture", list);
    ZymShaderParameter* mode = copyOf(fp, "mode", list);
    const double matrix[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    // Both matrices get the same nine numbers, and only their declared order differs. The first
    // column is entries 0, 1, 2 for columns (0.1, 0.2, 0.3) and entries 0, 3, 6 for rows (0.1,
    // 0.4, 0.7).
    std::copy(matrix, matrix + 9, columns->values);
    std::copy(matrix, matrix + 9, rows->values);
    const double tintValues[4] = {0.2, 0.4, 0.6, 0.8};
    std::copy(tintValues, tintValues + 4, tint->values);
    picture->texture = texture;

    const struct {
        double mode;
        float expected[4];
    } cases[] = {
        {0, {0.2f, 0.4f, 0.6f, 0.8f}},   // float4
        {1, {0.1f, 0.2f, 0.3f, 1.0f}},   // given column by column: first column is 0.1 0.2 0.3
        {2, {0.1f, 0.4f, 0.7f, 1.0f}},   // given row by row: first column is 0.1 0.4 0.7
        {3, {0.75f, 0.5f, 0.25f, 1.0f}}, // the sampler's texture
    };
    vp->activateProgram();
    fp->activateProgram();
    // Loaded once before the loop: the scale has to survive the repeated uploads to the fragment
    // program.
    vp->setParameter(&vertexParameters);
    for (const auto& c : cases) {
        // The pointer refers to the entry in the list, so changing it here is enough to select the
        // next branch of the shader.
        mode->values[0] = c.mode;
        fp->setParameter(&list);
        drawQuad();
        const std::vector<float> p = centrePixel();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p[i], c.expected[i], 1e-6) << "mode " << c.mode << " channel " << i;
    }
    fp->deactivateProgram();
    vp->deactivateProgram();
    // Starts at -1, so a query that wrote nothing could not pass for the expected 0, which means
    // that no program is in use.
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    glDeleteTextures(1, &texture);
    target->unbind();
}

TEST_F(ShaderRegistryTest, DisplayListRecordsParameterUploads) {
    ZymShaderProgram* fp = registry->getFP(QStringLiteral("reg_fp"));
    bindTarget();
    fp->activateProgram(); // a fragment program alone runs behind fixed-function vertices

    // Only red carries mode. The green upload replaces the tint alone and relies on mode keeping
    // the 0 loaded with red.
    ZymParameterList red, green;
    ZymShaderParameter* r = copyOf(fp, "tint", red);
    r->values[0] = 1.0;
    r->values[3] = 1.0;
    ZymShaderParameter* g = copyOf(fp, "tint", green);
    g->values[1] = 1.0;
    g->values[3] = 1.0;
    copyOf(fp, "mode", red); // mode 0: the tint

    fp->setParameter(&red);
    const GLuint list = glGenLists(1);
    // GL_COMPILE records the commands without running them, so the green upload and its quad stay
    // pending until glCallList.
    glNewList(list, GL_COMPILE);
    fp->setParameter(&green);
    drawQuad();
    glEndList();

    // Compiling the list ran nothing: the immediate upload still holds.
    drawQuad();
    // The quad drawn after recording must still be red; green here would mean that setParameter
    // had bypassed the list and taken effect at once.
    std::vector<float> p = centrePixel();
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 0.0f);

    glCallList(list);
    p = centrePixel();
    EXPECT_FLOAT_EQ(p[0], 0.0f) << "the recorded upload takes effect when the list runs";
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    glDeleteLists(list, 1);
    fp->deactivateProgram();
    target->unbind();
}

} // namespace
