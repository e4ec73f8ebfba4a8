/*
 * Creates shader parameters and translates between their type names, enumerators, value counts and
 * GLSL types. The lookups all scan one table, kTypes, and the main constructor sizes a parameter
 * through valueCountOf, so a type's facts stay together in its row.
 */
#include "ZymShaderParameter.h"

#include <algorithm>
#include <utility>

ZymShaderParameter::ZymShaderParameter(QString name_, Type type_, bool columnMajor_,
                                       int textureUnit_, ZymShaderProgram* program_)
    : name(std::move(name_)), type(type_), columnMajor(columnMajor_), textureUnit(textureUnit_),
      program(program_), valueCount(valueCountOf(type_)) {}

// The numbers are duplicated, so the copy can be changed without touching the source. The texture
// is copied as a GL name only: both parameters then refer to the same texture object.
ZymShaderParameter::ZymShaderParameter(const ZymShaderParameter* source)
    : name(source->name), type(source->type), columnMajor(source->columnMajor),
      textureUnit(source->textureUnit), program(source->program), valueCount(source->valueCount),
      texture(source->texture) {
    std::copy(std::begin(source->values), std::end(source->values), std::begin(values));
}

namespace {
// An enumerator without a row here would get 0 from valueCountOf and glslTypeOf. A sampler counts
// 0 values because its data is the texture name.
const struct {
    const char* name;
    ZymShaderParameter::Type type;
    int valueCount;
    GLenum glslType;
} kTypes[] = {
    {"float", ZymShaderParameter::Type::Float, 1, GL_FLOAT},
    {"float2", ZymShaderParameter::Type::Float2, 2, GL_FLOAT_VEC2},
    {"float3", ZymShaderParameter::Type::Float3, 3, GL_FLOAT_VEC3},
    {"float4", ZymShaderParameter::Type::Float4, 4, GL_FLOAT_VEC4},
    {"float3x3", ZymShaderParameter::Type::Float3x3, 9, GL_FLOAT_MAT3},
    {"float4x4", ZymShaderParameter::Type::Float4x4, 16, GL_FLOAT_MAT4},
    {"sampler2D", ZymShaderParameter::Type::Sampler2D, 0, GL_SAMPLER_2D},
};
} // namespace

// The match is exact and case-sensitive. On failure *type keeps its former value.
bool ZymShaderParameter::typeFromName(const QString& typeName, Type* type) {
    for (const auto& t : kTypes) {
        if (typeName == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

int ZymShaderParameter::valueCountOf(Type type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.valueCount;
    return 0;
}

GLenum ZymShaderParameter::glslTypeOf(Type type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.glslType;
    return 0;
}
