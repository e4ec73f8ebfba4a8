/*
 * Holds shader texts and program objects by name and links the active vertex and fragment programs
 * into GL programs on demand. Texts and the parameter document may arrive in either order and meet
 * in the program object's source. A lookup compiles the program; activating or deactivating one
 * changes its stage's slot, and the resulting pair is linked, or taken from a cache, and put in
 * use. Uniform lookups answer from the pair in use, whose entry the registry points to inside that
 * cache, so whatever drops cache entries must also reset that pointer.
 */
#include "ZymCg.h"

#include "QException.h"

#include "CurrentGLContext.h"
#include <QDomDocument>

#include <vector>

// The static local is built on the first call, so initialisers of other static objects can call
// this whatever order they run in.
ZymCg* ZymCg::instance() {
    static ZymCg registry;
    return &registry;
}

// Set during static initialisation: an initialiser elsewhere that runs earlier still reads null
// here and has to call instance() instead.
ZymCg* Zym::s_pCg = ZymCg::instance();

// The text is kept even when no program has the name yet, for readShaderInit() or programNamed()
// to pick up later. A program already made gets the new source, but pairs already linked stay in
// the cache.
void ZymCg::registerShaderCode(const QString& name, const QString& text) {
    m_texts[name] = text;
    const auto it = m_programs.find(name);
    if (it != m_programs.end()) it->second->source = text;
}

namespace {
QException initError(const QString& what) {
    return QException(QStringLiteral("shader-init document: %1").arg(what));
}
} // namespace

// Programs are registered one by one as they are read, so an error thrown part way leaves the
// earlier ones of the document in place and the faulty one out.
void ZymCg::readShaderInit(const QString& xml) {
    QDomDocument document;
    QString message;
    int line = 0, column = 0;
    if (!document.setContent(xml, false, &message, &line, &column))
        throw initError(QStringLiteral("parse error in line %1, col %2: %3")
                            .arg(line)
                            .arg(column)
                            .arg(message));
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("ZymShaderInit"))
        throw initError(
            QStringLiteral("root element is <%1>, expected <ZymShaderInit>!").arg(root.tagName()));

    // Only direct children of the root are visited; elements with other tags at this level are
    // passed over silently.
    for (QDomElement shader = root.firstChildElement(QStringLiteral("ZymShader")); !shader.isNull();
         shader = shader.nextSiblingElement(QStringLiteral("ZymShader"))) {
        const QString name = shader.attribute(QStringLiteral("name"));
        const QString type = shader.attribute(QStringLiteral("type"));
        if (name.isEmpty()) throw initError(QStringLiteral("ZymShader without a name!"));
        ZymShaderProgram::Stage stage;
        if (type == QLatin1String("vertex"))
            stage = ZymShaderProgram::Stage::Vertex;
        else if (type == QLatin1String("fragment"))
            stage = ZymShaderProgram::Stage::Fragment;
        else
            throw initError(
                QStringLiteral("program \"%1\" has unknown type \"%2\"!").arg(name, type));

        auto program = std::make_unique<ZymShaderProgram>(name, stage);
        // Without a text yet, the source stays empty until registerShaderCode() fills it; get()
        // refuses the program until then.
        const auto text = m_texts.find(name);
        if (text != m_texts.end()) program->source = text->second;
        // Samplers get consecutive units; vertex programs' from 8 up so that a pair
        // never shares a unit.
        int nextUnit = stage == ZymShaderProgram::Stage::Vertex ? 8 : 0;
        for (QDomElement e = shader.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString pname = e.attribute(QStringLiteral("name"));
            if (e.tagName() == QLatin1String("AutoParameter")) {
                const QString matrix = e.attribute(QStringLiteral("matrix"));
                if (matrix != QLatin1String("modelviewproj"))
                    throw initError(
                        QStringLiteral("program \"%1\": unsupported automatic matrix \"%2\"!")
                            .arg(name, matrix));
                // Only the matrix name is checked; transform and order are kept as written, empty
                // when absent.
                program->autoParameters.append({pname, matrix,
                                                e.attribute(QStringLiteral("transform")),
                                                e.attribute(QStringLiteral("order"))});
            } else if (e.tagName() == QLatin1String("Parameter")) {
                ZymShaderParameter::Type ptype;
                const QString typeName = e.attribute(QStringLiteral("type"));
                if (!ZymShaderParameter::typeFromName(typeName, &ptype))
                    throw initError(
                        QStringLiteral("parameter \"%1\" of \"%2\" has unknown type \"%3\"!")
                            .arg(pname, name, typeName));
                const bool columnMajor =
                    e.attribute(QStringLiteral("order")) == QLatin1String("col_major");
                // Document order decides: in a fragment program with a sampler, a float and
                // another sampler, the samplers get units 0 and 1 and the float gets -1. In a
                // vertex program they would get 8 and 9.
                const int unit = ptype == ZymShaderParameter::Type::Sampler2D ? nextUnit++ : -1;
                program->parameters.append(
                    new ZymShaderParameter(pname, ptype, columnMajor, unit, program.get()));
            } else {
                qWarning("shader-init document: element <%s> in \"%s\" is ignored",
                         qPrintable(e.tagName()), qPrintable(name));
            }
        }
        // Moving the pointer leaves the object where it is, so the address given to the parameters
        // above stays right.
        m_programs[name] = std::move(program);
    }
}

// The stage matters only when a program is made here from bare text. One that exists is returned
// with the stage it has, which the caller must check; null means neither a program nor a text has
// the name.
ZymShaderProgram* ZymCg::programNamed(const QString& name, ZymShaderProgram::Stage stage) {
    const auto it = m_programs.find(name);
    if (it != m_programs.end()) return it->second.get();
    const auto text = m_texts.find(name);
    if (text == m_texts.end()) return nullptr;
    // Registered text without declared parameters.
    auto program = std::make_unique<ZymShaderProgram>(name, stage);
    program->source = text->second;
    return (m_programs[name] = std::move(program)).get();
}

ZymShaderProgram* ZymCg::get(const QString& name, ZymShaderProgram::Stage stage) {
    const char* kind = stage == ZymShaderProgram::Stage::Vertex ? "vertex" : "fragment";
    ZymShaderProgram* program = programNamed(name, stage);
    // A program declared in the document but still without text fails here just like an unknown
    // name.
    if (!program || program->source.isEmpty())
        throw QException(
            QStringLiteral("no %1 program \"%2\" registered!").arg(QLatin1String(kind), name));
    // For a program made from bare text, the first request fixes the stage: after getVP("a"),
    // getFP("a") throws here.
    if (program->stage() != stage)
        throw QException(
            QStringLiteral("program \"%1\" is not a %2 program!").arg(name, QLatin1String(kind)));
    // Called for its effect: compile errors surface at the lookup and not at the first activation.
    program->shader();
    return program;
}

ZymShaderProgram* ZymCg::getVP(const QString& name) {
    return get(name, ZymShaderProgram::Stage::Vertex);
}
ZymShaderProgram* ZymCg::getFP(const QString& name) {
    return get(name, ZymShaderProgram::Stage::Fragment);
}

// Replaces whichever program held the slot of the same stage and leaves the other slot alone.
void ZymCg::activate(ZymShaderProgram* program) {
    (program->stage() == ZymShaderProgram::Stage::Vertex ? m_activeVertex : m_activeFragment) =
        program;
    useActivePair();
}

// Removing one half of a pair leaves the other active: {V, F} without F becomes {V, null}, a GL
// program of its own in which the fixed function does the fragment stage.
void ZymCg::deactivate(ZymShaderProgram* program) {
    if (m_activeVertex == program) m_activeVertex = nullptr;
    if (m_activeFragment == program) m_activeFragment = nullptr;
    useActivePair();
}

bool ZymCg::isActive(const ZymShaderProgram* program) const {
    // Without the null test, a null program would match an empty slot and count as active.
    return program && (program == m_activeVertex || program == m_activeFragment);
}

void ZymCg::useActivePair() {
    if (!m_activeVertex && !m_activeFragment) {
        m_current = nullptr;
        glUseProgram(0);
        return;
    }
    // The pointer stays good while other pairs are added, since a std::map does not move its
    // entries; only erasing this one ends it.
    m_current = &link({m_activeVertex, m_activeFragment});
    glUseProgram(m_current->program.id());
}

// The cache entry is made at the very end, so a pair that fails to link or to match its
// declarations is not remembered and is tried again next time.
ZymCg::LinkedProgram& ZymCg::link(const Pair& pair) {
    const auto found = m_linked.find(pair);
    if (found != m_linked.end()) return found->second;

    GLProgram owner;
    const GLuint program = owner.id();
    for (ZymShaderProgram* p : {pair.first, pair.second})
        if (p) glAttachShader(program, p->shader());
    glLinkProgram(program);
    const QString names =
        QStringLiteral("\"%1\" + \"%2\"")
            .arg(pair.first ? pair.first->name() : QStringLiteral("fixed function"),
                 pair.second ? pair.second->name() : QStringLiteral("fixed function"));
    GLint ok = GL_FALSE, logLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (ok != GL_TRUE) {
        // The log length can be 0; one zero byte at least keeps the buffer a terminated string.
        QByteArray log(qMax(logLength, 1), '\0');
        glGetProgramInfoLog(program, log.size(), nullptr, log.data());
        throw QException(QStringLiteral("programs %1 do not link:\n%2")
                             .arg(names, QString::fromUtf8(log.constData()).trimmed()));
    }

    // Active uniforms by name, to check the declared types against the program text.
    std::map<QString, GLenum> uniformTypes;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof buffer, &length, &size, &type, buffer);
        uniformTypes[QString::fromLatin1(buffer, length)] = type;
    }

    // glUniform1i writes to the program in use, so this one must be in use before the sampler
    // units are set.
    glUseProgram(program);
    LinkedProgram linked;
    linked.program = std::move(owner);
    linked.types = uniformTypes;
    for (ZymShaderProgram* p : {pair.first, pair.second}) {
        if (!p) continue;
        for (const ZymShaderParameter* parameter : p->parameters) {
            const auto type = uniformTypes.find(parameter->name);
            // The linker drops uniforms that the text does not use, so a declared parameter
            // missing here is no error.
            if (type == uniformTypes.end()) continue;
            // A float vector may be declared with another length than the program
            // text gives it; it is uploaded with the program's length (the value
            // storage holds 16). Anything else must match.
            const bool bothVectors = ZymShaderParameter::isFloatVector(parameter->type) &&
                                     ZymShaderParameter::isFloatVectorGL(type->second);
            if (!bothVectors && type->second != ZymShaderParameter::glslTypeOf(parameter->type)) {
                glUseProgram(0);
                throw QException(
                    QStringLiteral("parameter \"%1\" of program \"%2\" is declared with "
                                   "another type than the program text has!")
                        .arg(parameter->name, p->name()));
            }
            if (parameter->type == ZymShaderParameter::Type::Sampler2D)
                glUniform1i(glGetUniformLocation(program, qPrintable(parameter->name)),
                            parameter->textureUnit);
        }
        // Set after the declared units, so an entry here wins over the document's unit for the
        // same sampler. Units are uploaded only while linking; a later change needs relink().
        for (const auto& [sampler, unit] : p->samplerUnits()) {
            const GLint location = glGetUniformLocation(program, qPrintable(sampler));
            if (location >= 0) glUniform1i(location, unit);
        }
    }
    return m_linked.emplace(pair, std::move(linked)).first->second;
}

// The lookup covers the whole linked pair, so a uniform used only by the other stage is found too.
// A program that is not active gets location -1 and type 0.
ZymCg::UniformInfo ZymCg::uniform(const ZymShaderProgram* program, const QString& name) {
    if (!m_current || !isActive(program)) return {-1, 0};
    auto found = m_current->uniforms.find(name);
    if (found == m_current->uniforms.end()) {
        Uniform u;
        const auto type = m_current->types.find(name);
        if (type != m_current->types.end()) {
            u.location = glGetUniformLocation(m_current->program.id(), qPrintable(name));
            u.type = type->second;
        }
        // Misses are stored as well, with location -1, so each name is looked up in GL at most
        // once per linked pair.
        found = m_current->uniforms.emplace(name, u).first;
    }
    return {found->second.location, found->second.type};
}

GLuint ZymCg::currentGLProgram() const {
    return m_current ? m_current->program.id() : 0;
}

// A program can be in several pairs, such as {V, F} and {null, F}, and all of them are dropped.
void ZymCg::relink(ZymShaderProgram* program) {
    bool wasCurrent = false;
    for (auto it = m_linked.begin(); it != m_linked.end();) {
        if (it->first.first != program && it->first.second != program) {
            ++it;
            continue;
        }
        // Compared before the erase, as the entry's address means nothing afterwards.
        wasCurrent = wasCurrent || &it->second == m_current;
        it = m_linked.erase(it);
    }
    // Until this call m_current points to an erased entry; the active pair is linked anew at once
    // and the pointer set to it.
    if (wasCurrent) useActivePair();
}

// Program pointers handed out earlier are invalid afterwards. The links are cleared before the
// programs because their keys point to them.
void ZymCg::reset() {
    m_activeVertex = m_activeFragment = nullptr;
    m_current = nullptr;
    m_linked.clear();
    m_programs.clear();
    m_texts.clear();
}
