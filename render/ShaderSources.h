#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class ZymCg;

// The texts compiled into the program as resources: the GLSL programs by name
// and the shader-init document that declares their parameters.
namespace ShaderSources {
// Appended to a ray-casting program's name: its build that draws a whole level
// at once from array textures (the text with SINGLE_DRAW defined).
inline const QString kSingleDrawSuffix = QStringLiteral("_single_draw");
// The single-draw build of `program` for an image set in `pages` colour arrays:
// the one above for one page, else with PAGES defined ("…_single_draw_pages3",
// and DEPTH_PAGES, the depth arrays of such a set); with
// `firstPage` too, for a level whose cameras all lie in the first array
// ("…_single_draw_pages3_first", FIRST_PAGE defined).
QString singleDrawName(const QString& program, uint32_t pages, bool firstPage = false);
// The ray-casting fragment program's variants, by a suffix on any of its names:
// the confidence view (CONFIDENCE defined: the colour ramp of the doubt instead
// of the colour), the probe (PROBE defined: the numbers at the hit, one part
// a draw) and the colour at edges only (EDGE_MASK defined: fragments outside the
// pixels a mask texture marks end first). Not fetched until asked for: compiling costs.
inline const QString kConfidenceSuffix = QStringLiteral("_confidence");
inline const QString kProbeSuffix = QStringLiteral("_probe");
inline const QString kEdgeMaskSuffix = QStringLiteral("_edge_mask");
// Every program's name, in the order in which start-up registers them.
const QStringList& programNames();
// The program text of that name; throws QException when there is none.
QString programText(const QString& name);
QString shaderInitXml();

// Registers each program's text with the registry under its name.
void registerPrograms(ZymCg* registry);
// Empties the registry and fills it as the application has it after start-up:
// every program with the parameters that the shader-init document declares.
void reloadRegistry(ZymCg* registry);
} // namespace ShaderSources
