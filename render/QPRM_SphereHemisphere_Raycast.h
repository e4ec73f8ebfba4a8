#pragma once

#include "QPrismo.h"

#include <GL/glew.h>

#include <vector>

class LightFieldLOD;
class ZymShaderParameter;

// Ray-casting renderer for cameras on the unit sphere that each see the
// hemisphere in front of them. Every level of detail and image set is one
// display list that binds, triangle by triangle, the three cameras' textures
// and rotations; a frame uploads the eye position and calls one list.
class QPRM_SphereHemisphere_Raycast : public QPrismo {
public:
    explicit QPRM_SphereHemisphere_Raycast(QLightFieldData* lightFieldData);
    ~QPRM_SphereHemisphere_Raycast() override;

    void initPrograms() override;
    void render(int level) override;
    void drawProxy(int level) override;
    void drawSolidProxy(int level) override;
    void updateDisplayLists() override;
    virtual void buildDisplayLists();

    // The level index drawn for a requested one: below 0 → 0, beyond the last → the last.
    int clampLevel(int level) const;
    // The initialSkip and earlyBackgroundTest values a level of E indices gets.
    static void levelSettings(uint32_t indexCount, double* initialSkip, double* earlyBackgroundTest);

    ZymShaderParameter* epsilonParameter = nullptr;
    ZymShaderParameter* errorThresholdParameter = nullptr;
    ZymShaderParameter* stepsizeParameter = nullptr;
    ZymShaderParameter* initialSkipParameter = nullptr;
    ZymShaderParameter* errThreshEpsilStepInitialParameter = nullptr;
    ZymShaderParameter* backgroundColorParameter = nullptr;
    ZymShaderParameter* earlyBackgroundTestParameter = nullptr;
    GLuint displayListBase = 0;
    int imageSetCount = 0;
    int levelCount = 0;

    // initialSkip of each level, as its list was compiled; uploaded when the level is drawn.
    std::vector<double> levelInitialSkip;

private:
    const LightFieldLOD* lod(int level) const;
    void drawProxyTriangles(int level, bool colored);
    void releaseDisplayLists();
};
