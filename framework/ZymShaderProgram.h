#pragma once

#include "GLShader.h"
#include "ZymParameterList.h"

#include <GL/glew.h>

#include <QList>
#include <QString>

#include <map>

// A vertex or fragment program of the shader registry: GLSL source, compiled on
// first fetch, with the parameters that the shader-init document declares.
// A vertex and a fragment program are active independently; the registry links
// the active pair into one GL program and uses it.
class ZymShaderProgram {
public:
    enum class Stage { Vertex, Fragment };

    // A matrix that the GL state supplies to the program (GLSL built-ins).
    struct AutoParameter {
        QString name, matrix, transform, order;
    };

    ZymShaderProgram(QString name, Stage stage);
    ~ZymShaderProgram();

    ZymShaderProgram(const ZymShaderProgram&) = delete;
    ZymShaderProgram& operator=(const ZymShaderProgram&) = delete;

    const QString& name() const { return m_name; }
    Stage stage() const { return m_stage; }

    // `Parameter` entries of the shader-init document, in document order.
    ZymParameterList parameters;
    QList<AutoParameter> autoParameters;

    void activateProgram();
    void deactivateProgram();
    bool isActive() const;

    // Loads every listed parameter into the active GL program: numbers and
    // matrices with glUniform*, samplers by binding `texture` to the parameter's
    // unit. Only GL commands are issued, so a display list records it. The
    // program must be active.
    void setParameter(ZymParameterList* list);

    // Binds a sampler that is not a declared parameter to a fixed texture unit.
    void setSamplerUnit(const QString& samplerName, int unit);
    const std::map<QString, int>& samplerUnits() const { return m_samplerUnits; }

    // The compiled shader object; compiles on first call (GL context current).
    GLuint shader();
    QString source;

private:
    QString m_name;
    Stage m_stage;
    GLShader m_shader{NoCreate};
    std::map<QString, int> m_samplerUnits;
};
