#pragma once

#include "GLDisplayLists.h"
#include "QPrismo.h"
#include "RaycastSingleDraw.h"

#include <GL/glew.h>

#include <map>
#include <vector>

class CVector;
class LightFieldLOD;
class ZymShaderParameter;

// Ray-casting renderer for cameras on the unit sphere that each see the
// hemisphere in front of them. Every level of detail and image set is one
// display list; a frame uploads the eye position and calls one list. Where the
// image set is in array textures the list holds one draw of the whole level
// (the single-draw programs); otherwise it binds, triangle by triangle, the
// three cameras' textures and rotations.
class QPRM_SphereHemisphere_Raycast : public QPrismo {
public:
    explicit QPRM_SphereHemisphere_Raycast(QLightFieldData* lightFieldData);
    ~QPRM_SphereHemisphere_Raycast() override;

    void initPrograms() override;
    void render(int level) override;
    void drawProxy(int level) override;
    void drawSolidProxy(int level) override;
    // Marks every list for compiling again; each is compiled when first drawn.
    void updateDisplayLists() override;
    // Works out every level's ray-cast settings and generates the list names;
    // lists themselves are compiled on demand by compileDisplayList.
    virtual void buildDisplayLists();
    void compileDisplayList(int level, int set);
    // More lists than this (levels × image sets) are not made: nothing is drawn.
    static constexpr int64_t kMaxDisplayLists = 1 << 16;

    // How a level is drawn: "one draw" or "per-triangle lists", with the reason.
    QString drawPath(int level) const;
    // Draws every level triangle by triangle even where one draw would do (for
    // comparisons); call updateDisplayLists() after changing it.
    bool perTriangleOnly = false;
    // The single-draw programs of an image set whose cameras fill `pages` array
    // textures (fetched for the light field's sets when the programs are); null
    // where they are not registered. Of several arrays, levels whose cameras all
    // lie in the first are drawn with a fragment program that picks no array.
    struct SingleDrawPrograms {
        ZymShaderProgram* vertex = nullptr;
        ZymShaderProgram* fragment = nullptr;
        ZymShaderProgram* firstPageFragment = nullptr;
    };
    SingleDrawPrograms singleDrawPrograms(uint32_t pages) const;

    // What the ray caster writes: the colour, or a measure of its variants
    // (ShaderSources): the confidence view's ramp of the doubt, or the probe's
    // numbers, part `probePart` (0-3) a draw. Variants draw without display
    // lists; their programs are compiled when first drawn.
    enum class Output { Colour, Confidence, Probe };
    Output output = Output::Colour;
    int probePart = 0;
    // Anti-aliasing at edges: with `texture` set (an R8 texture, one texel a
    // pixel of the plain view), the colour is drawn by the EDGE_MASK variant,
    // which marches only the fragments at (x, y) whose texel
    // (x / scale, y / scale) is not 0: the view drawn at `scale` times the
    // mask's size. Where no texture unit is left for it, everything is drawn.
    // (The others still run on llvmpipe, which shades 4 × 4 blocks with a
    // fragment in them whole, but end before the march.)
    struct EdgeMaskInput {
        GLuint texture = 0;
        int scale = 1;
    };
    EdgeMaskInput edgeMask;

    // The level index drawn for a requested one: below 0 → 0, beyond the last → the last.
    int clampLevel(int level) const;
    // The initialSkip and earlyBackgroundTest values a level of E indices gets.
    static void levelSettings(uint32_t indexCount, double* initialSkip,
                              double* earlyBackgroundTest);

    ZymShaderParameter* epsilonParameter = nullptr;
    ZymShaderParameter* errorThresholdParameter = nullptr;
    ZymShaderParameter* stepsizeParameter = nullptr;
    ZymShaderParameter* initialSkipParameter = nullptr;
    ZymShaderParameter* errThreshEpsilStepInitialParameter = nullptr;
    ZymShaderParameter* backgroundColorParameter = nullptr;
    ZymShaderParameter* earlyBackgroundTestParameter = nullptr;
    GLuint displayListBase = 0; // the first list of m_displayLists; 0 until generated
    int imageSetCount = 0;
    int levelCount = 0;

    // Each level's settings, worked out in level order (a small level keeps the
    // initialSkip of the one before it); uploaded or recorded when it is drawn.
    std::vector<double> levelInitialSkip;
    std::vector<double> levelEarlyBackgroundTest;
    std::vector<bool> listCompiled; // by list index level × imageSetCount + set
    // Likewise: the programs of the list's single draw; null where it draws
    // triangle by triangle.
    std::vector<std::pair<ZymShaderProgram*, ZymShaderProgram*>> listPrograms;

private:
    GLDisplayLists m_displayLists{NoCreate};
    std::unique_ptr<RaycastSingleDraw> m_singleDraw;
    std::map<uint32_t, SingleDrawPrograms> m_singleDrawPrograms; // by the sets' page counts
    const LightFieldLOD* lod(int level) const;
    // Why the image set is drawn triangle by triangle; empty when it is not.
    QString singleDrawRefusal(int set) const;
    void recordTriangles(const LightFieldLOD* level, int set, ZymShaderProgram* fp = nullptr);
    void renderMeasure(int level, const CVector& eye);
    // The eye position and the level's initial skip into the active vertex program.
    void uploadEye(ZymShaderProgram* vp, int level, const CVector& eye);
    // A variant's fragment program of that name, its samplers on the units of a
    // set in `pages` arrays (0: triangle by triangle).
    ZymShaderProgram* measureProgram(const QString& name, uint32_t pages, int maskUnit = -1);
    std::map<QString, ZymShaderProgram*> m_measurePrograms;
    void drawProxyTriangles(int level, bool colored);
    void releaseDisplayLists();
};
