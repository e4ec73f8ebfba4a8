#pragma once

#include <GL/glew.h>

#include <QString>

class ZymShaderProgram;

// One declared parameter of a shader program, with its own storage: `values`
// (valueCount doubles, written directly) for numbers and matrices, `texture` (a GL
// texture name) for samplers. Copies share the name and the program binding.
class ZymShaderParameter {
public:
    enum class Type { Float, Float2, Float3, Float4, Float3x3, Float4x4, Sampler2D };

    ZymShaderParameter(QString name, Type type, bool columnMajor, int textureUnit,
                       ZymShaderProgram* program);
    explicit ZymShaderParameter(const ZymShaderParameter* source);

    ZymShaderParameter(const ZymShaderParameter&) = delete;
    ZymShaderParameter& operator=(const ZymShaderParameter&) = delete;

    // "float", "float2" … "float4x4", "sampler2D"; false when the name is unknown.
    static bool typeFromName(const QString& typeName, Type* type);
    static int valueCountOf(Type type);
    // The GLSL uniform type that a parameter of this type must have.
    static GLenum glslTypeOf(Type type);
    static bool isFloatVector(Type type) { return type <= Type::Float4; }
    static bool isFloatVectorGL(GLenum type) {
        return type == GL_FLOAT || type == GL_FLOAT_VEC2 || type == GL_FLOAT_VEC3 ||
               type == GL_FLOAT_VEC4;
    }

    QString name;
    Type type;
    bool columnMajor; // matrix values are given column by column
    int textureUnit;  // unit a sampler is bound to, assigned by the registry
    ZymShaderProgram* program;

    double values[16] = {};
    int valueCount;
    GLuint texture = 0;
};
