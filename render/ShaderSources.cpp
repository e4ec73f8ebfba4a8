/*
 * Builds the text of each shader program from its name. A plain name is a resource file; a
 * suffixed name is a recipe, which programText() undoes one suffix at a time by calling itself on
 * the shorter name and inserting #define lines into the text it gets back. programNames() holds
 * the names that registerPrograms() feeds through programText() into the registry, so a name added
 * there must be one that programText() can take apart.
 */
#include "ShaderSources.h"

#include "QException.h"
#include "ZymCg.h"

#include "ConfidenceRamp.h"
#include "LevelWalkTable.h"
#include "TextureArrayStorage.h"

#include <QFile>
#include <QRegularExpression>

namespace {
QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw QException(QStringLiteral("built-in resource %1 is missing!").arg(path));
    return QString::fromUtf8(file.readAll());
}
} // namespace

QString ShaderSources::singleDrawName(const QString& program, uint32_t pages, bool firstPage) {
    QString name = program + kSingleDrawSuffix;
    // For 0 or 1 pages nothing is added and firstPage has no effect. "fp_prm_raycaster" with 3
    // pages and firstPage gives "fp_prm_raycaster_single_draw_pages3_first".
    if (pages > 1) name += QStringLiteral("_pages%1").arg(pages);
    if (pages > 1 && firstPage) name += QStringLiteral("_first");
    return name;
}

const QStringList& ShaderSources::programNames() {
    static const QStringList names = [] {
        QStringList list{QStringLiteral("fp_composite"), QStringLiteral("vp_composite"),
                         QStringLiteral("vp_prm_raycast"), QStringLiteral("fp_prm_raycaster")};
        for (uint32_t pages = 1; pages <= TextureArrayStorage::kMaxPages; ++pages) {
            for (const char* program : {"vp_prm_raycast", "fp_prm_raycaster"})
                list << singleDrawName(QLatin1String(program), pages);
            if (pages > 1) list << singleDrawName(QStringLiteral("fp_prm_raycaster"), pages, true);
        }
        // Walks a copy, because appending to the list being iterated would invalidate the loop's
        // iterators. It also keeps the new names from being varied again.
        for (const QString& name : QStringList(list))
            if (name.startsWith(QLatin1String("fp_prm_raycaster")))
                list << name + kConfidenceSuffix << name + kProbeSuffix << name + kEdgeMaskSuffix;
        return list;
    }();
    return names;
}

QString ShaderSources::programText(const QString& name) {
    // A variant: the text of the program it varies, with its defines after #version.
    for (const QString& suffix : {kConfidenceSuffix, kProbeSuffix, kEdgeMaskSuffix}) {
        // The variant suffix stands last in a name, so it comes off first:
        // "fp_prm_raycaster_single_draw_pages3_probe" asks for the text of
        // "fp_prm_raycaster_single_draw_pages3", which in turn asks for "fp_prm_raycaster".
        if (!name.endsWith(suffix) || !name.startsWith(QLatin1String("fp_prm_raycaster"))) continue;
        QString text = programText(name.chopped(int(suffix.size())));
        const QString defines =
            suffix == kProbeSuffix ? QStringLiteral("#define PROBE\n")
            : suffix == kEdgeMaskSuffix
                ? QStringLiteral("#define EDGE_MASK\n")
                : QStringLiteral("#define CONFIDENCE\n") + ConfidenceRamp::glslDefines();
        // GLSL wants #version ahead of the defines, so the text's first line has to be that
        // directive. With no line break in the text, indexOf() gives -1 and the defines land at
        // the very start.
        text.insert(int(text.indexOf(QLatin1Char('\n'))) + 1, defines);
        return text;
    }
    // The page count is a single digit from 2 to 9. A name with "_pages1" or "_pages10" does not
    // match and is looked up as a resource instead.
    static const QRegularExpression singleDraw(
        QStringLiteral("^(.+)%1(?:_pages([2-9])(_first)?)?$")
            .arg(QRegularExpression::escape(kSingleDrawSuffix)));
    const QRegularExpressionMatch match = singleDraw.match(name);
    if (!match.hasMatch()) return resourceText(QStringLiteral(":/shaders/%1.glsl").arg(name));
    // A single-draw build: the program's text with SINGLE_DRAW and the layouts of
    // the tables it reads (and PAGES and DEPTH_PAGES, for more than one colour
    // array, and FIRST_PAGE) defined right after the #version line.
    QString text = programText(match.captured(1));
    QString defines =
        QStringLiteral("#define SINGLE_DRAW\n#define TRIANGLES_PER_ROW %1\n"
                       "#define TRIANGLE_TEXELS %2\n#define DEPTH_CAMERAS_PER_LAYER %3\n")
            .arg(LevelWalkTable::kTrianglesPerRow)
            .arg(LevelWalkTable::kTexelsPerTriangle)
            .arg(TextureArrayStorage::kDepthCamerasPerLayer);
    if (match.hasCaptured(2)) {
        const uint32_t pages = match.captured(2).toUInt();
        defines += QStringLiteral("#define PAGES %1\n#define DEPTH_PAGES %2\n")
                       .arg(pages)
                       .arg(TextureArrayStorage::depthPagesOf(pages));
    }
    if (match.hasCaptured(3)) defines += QStringLiteral("#define FIRST_PAGE\n");
    text.insert(int(text.indexOf(QLatin1Char('\n'))) + 1, defines);
    return text;
}

QString ShaderSources::shaderInitXml() {
    return resourceText(QStringLiteral(":/shaders/shader_init.xml"));
}

void ShaderSources::registerPrograms(ZymCg* registry) {
    for (const QString& name : programNames())
        registry->registerShaderCode(name, programText(name));
}

// The order matters: the reset clears what was registered before, and the programs are in place
// when the document declaring their parameters is read.
void ShaderSources::reloadRegistry(ZymCg* registry) {
    registry->reset();
    registerPrograms(registry);
    registry->readShaderInit(shaderInitXml());
}
