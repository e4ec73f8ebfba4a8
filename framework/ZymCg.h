#pragma once

#include "GLProgram.h"
#include "ZymShaderProgram.h"

#include <QString>

#include <map>
#include <memory>
#include <utility>

// The shader registry: program texts by name, their declared parameters from the
// shader-init document, compiled programs handed out by name (one object per
// name, never null), and the GL programs that link an active vertex and fragment
// program together.
class ZymCg {
public:
    static ZymCg* instance();

    void registerShaderCode(const QString& name, const QString& text);
    // Reads a `ZymShaderInit` document: one `ZymShader` (type, name) per program
    // with `AutoParameter` and `Parameter` children. Throws QException on errors.
    void readShaderInit(const QString& xml);

    // The compiled program; throws QException when the name is unknown, has the
    // other stage, or does not compile (with the driver's log).
    ZymShaderProgram* getVP(const QString& name);
    ZymShaderProgram* getFP(const QString& name);

    // Called by the programs.
    void activate(ZymShaderProgram* program);
    void deactivate(ZymShaderProgram* program);
    bool isActive(const ZymShaderProgram* program) const;
    // Location and GLSL type of a uniform in the GL program in use; location -1
    // when it has none.
    struct UniformInfo {
        GLint location;
        GLenum type;
    };
    UniformInfo uniform(const ZymShaderProgram* program, const QString& name);
    GLuint currentGLProgram() const;
    // Drops the GL programs that link this program, so that they are linked again
    // (with its new sampler units) when next used.
    void relink(ZymShaderProgram* program);

    // Forgets every program, text and link (tests); their GL objects are deleted
    // when a context of their share group is current.
    void reset();

private:
    struct Uniform {
        GLint location = -1;
        GLenum type = 0;
    };
    struct LinkedProgram {
        GLProgram program{NoCreate};
        std::map<QString, GLenum> types; // active uniforms by name
        std::map<QString, Uniform> uniforms;
    };
    using Pair = std::pair<ZymShaderProgram*, ZymShaderProgram*>;

    ZymShaderProgram* get(const QString& name, ZymShaderProgram::Stage stage);
    ZymShaderProgram* programNamed(const QString& name, ZymShaderProgram::Stage stage);
    void useActivePair();
    LinkedProgram& link(const Pair& pair);

    std::map<QString, std::unique_ptr<ZymShaderProgram>> m_programs;
    std::map<QString, QString> m_texts;
    std::map<Pair, LinkedProgram> m_linked;
    ZymShaderProgram* m_activeVertex = nullptr;
    ZymShaderProgram* m_activeFragment = nullptr;
    LinkedProgram* m_current = nullptr;
};

namespace Zym {
// The registry singleton, ready before main() runs.
extern ZymCg* s_pCg;
inline ZymShaderProgram* getVP(const QString& name) {
    return s_pCg->getVP(name);
}
inline ZymShaderProgram* getFP(const QString& name) {
    return s_pCg->getFP(name);
}
} // namespace Zym
