/*
 * Compiles a vertex or fragment program on demand and loads parameter values into the GL program
 * in use. Activation, relinking and uniform lookup go through the ZymCg singleton, to which a
 * program passes itself. A program has to be activated before setParameter, which asks the
 * registry for each uniform's location and type and then issues the matching GL call.
 */
#include "ZymShaderProgram.h"

#include "QException.h"
#include "ZymCg.h"

#include "CurrentGLContext.h"

#include <utility>

ZymShaderProgram::ZymShaderProgram(QString name, Stage stage)
    : m_name(std::move(name)), m_stage(stage) {}

// The shader object is deleted with the program while a context of its share
// group is current (GLOwner's rule).
ZymShaderProgram::~ZymShaderProgram() = default;

void ZymShaderProgram::activateProgram() {
    ZymCg::instance()->activate(this);
}

void ZymShaderProgram::deactivateProgram() {
    ZymCg::instance()->deactivate(this);
}

bool ZymShaderProgram::isActive() const {
    return ZymCg::instance()->isActive(this);
}

// A new or changed unit is stored first and then the registry relinks. Repeating a known unit
// returns early and spares that relink.
void ZymShaderProgram::setSamplerUnit(const QString& samplerName, int unit) {
    const auto known = m_samplerUnits.find(samplerName);
    if (known != m_samplerUnits.end() && known->second == unit) return;
    m_samplerUnits[samplerName] = unit;
    ZymCg::instance()->relink(this);
}

// The context is checked only when compiling is still to be done; once cached, the id is returned
// without that check.
GLuint ZymShaderProgram::shader() {
    if (m_shader) return m_shader.id();
    const char* kind = m_stage == Stage::Vertex ? "vertex" : "fragment";
    if (!CurrentGLContext::id())
        throw QException(QStringLiteral("%1 program \"%2\": no current OpenGL context!")
                             .arg(QLatin1String(kind), m_name));

    // The UTF-8 bytes need a named variable, because texts holds a pointer into them until
    // glShaderSource has copied the string.
    const QByteArray text = source.toUtf8();
    const char* texts[] = {text.constData()};
    const GLint lengths[] = {GLint(text.size())};
    // Held in a local until compilation succeeds. A throw below leaves m_shader empty, so the next
    // call compiles again.
    GLShader shader(m_stage == Stage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader.id(), 1, texts, lengths);
    glCompileShader(shader.id());

    GLint ok = GL_FALSE, logLength = 0;
    glGetShaderiv(shader.id(), GL_COMPILE_STATUS, &ok);
    glGetShaderiv(shader.id(), GL_INFO_LOG_LENGTH, &logLength);
    if (ok != GL_TRUE) {
        // At least one byte, so log.constData() is a terminated string even when GL reports a log
        // length of 0.
        QByteArray log(qMax(logLength, 1), '\0');
        glGetShaderInfoLog(shader.id(), log.size(), nullptr, log.data());
        throw QException(
            QStringLiteral("%1 program \"%2\" does not compile:\n%3")
                .arg(QLatin1String(kind), m_name, QString::fromUtf8(log.constData()).trimmed()));
    }
    m_shader = std::move(shader);
    return m_shader.id();
}

void ZymShaderProgram::setParameter(ZymParameterList* list) {
    ZymCg* registry = ZymCg::instance();
    if (!registry->isActive(this))
        throw QException(
            QStringLiteral("parameters of program \"%1\" set while it is not active!").arg(m_name));
    bool textureUnitChanged = false;
    for (ZymShaderParameter* p : *list) {
        const ZymCg::UniformInfo uniform = registry->uniform(this, p->name);
        const GLint location = uniform.location;
        if (location < 0) continue; // declared but not used by the program text
        const double* v = p->values;
        // GL takes floats here. All 16 slots are converted whatever the type; those never written
        // are still 0.
        GLfloat f[16];
        for (int i = 0; i < 16; ++i)
            f[i] = GLfloat(v[i]);
        // GL expects column order, so values given row by row are transposed during the upload.
        const GLboolean transpose = p->columnMajor ? GL_FALSE : GL_TRUE;
        if (ZymShaderParameter::isFloatVector(p->type)) {
            // The uniform's own type picks the call, so the declared size may differ: a float4
            // loaded into a vec2 drops its last two values, and a float2 loaded into a vec4 also
            // sends slots 2 and 3.
            switch (uniform.type) {
            case GL_FLOAT:
                glUniform1f(location, f[0]);
                break;
            case GL_FLOAT_VEC2:
                glUniform2f(location, f[0], f[1]);
                break;
            case GL_FLOAT_VEC3:
                glUniform3f(location, f[0], f[1], f[2]);
                break;
            default:
                glUniform4f(location, f[0], f[1], f[2], f[3]);
                break;
            }
            continue;
        }
        switch (p->type) {
        case ZymShaderParameter::Type::Float:
        case ZymShaderParameter::Type::Float2:
        case ZymShaderParameter::Type::Float3:
        case ZymShaderParameter::Type::Float4:
            break;
        case ZymShaderParameter::Type::Float3x3:
            glUniformMatrix3fv(location, 1, transpose, f);
            break;
        case ZymShaderParameter::Type::Float4x4:
            glUniformMatrix4fv(location, 1, transpose, f);
            break;
        case ZymShaderParameter::Type::Sampler2D:
            // The unit must be selected before binding, since glBindTexture acts on the active
            // unit. The sampler uniform receives the unit number, not the texture name.
            glActiveTexture(GL_TEXTURE0 + p->textureUnit);
            glBindTexture(GL_TEXTURE_2D, p->texture);
            glUniform1i(location, p->textureUnit);
            textureUnitChanged = true;
            break;
        }
    }
    // Later texture calls that assume unit 0 would otherwise hit the last sampler's unit. The
    // previously active unit is not remembered.
    if (textureUnitChanged) glActiveTexture(GL_TEXTURE0);
}
