/*
 * Draws a level of a light field by ray casting, either in one draw through RaycastSingleDraw or
 * triangle by triangle with that triangle's textures bound. Plain colour output replays display
 * lists, one for each level and image set, compiled when first needed; probe, confidence and
 * edge-masked output goes through renderMeasure(), which draws directly. Both routes write into
 * the same vertex and fragment parameter lists before uploading them, so a value stays there until
 * the next write. Programs must be set up before a list is compiled, and a list must be replayed
 * with the programs it was recorded with, which listPrograms remembers.
 */
#include "QPRM_SphereHemisphere_Raycast.h"

#include "CMatrix.h"
#include "QException.h"
#include "QLightFieldData.h"
#include "ShaderSources.h"
#include "ZymCg.h"

#include <algorithm>

namespace {

constexpr double kInitialSkip = 0.29;

// Copies every parameter of a program, in order, into a new list.
std::unique_ptr<ZymParameterList> copyParameters(const ZymShaderProgram* program) {
    auto list = std::make_unique<ZymParameterList>();
    // The order counts: uploadEye() and recordTriangles() find their parameters by index, not by
    // name.
    for (const ZymShaderParameter* p : program->parameters)
        list->append(new ZymShaderParameter(p));
    return list;
}

// The images are sampled on fixed units: colour 0-2, depth 3-5.
void setImageUnits(ZymShaderProgram* program) {
    for (const auto& [sampler, unit] : RaycastSingleDraw::imageUnits(1))
        program->setSamplerUnit(sampler, unit);
}

// The model-view matrix of the GL state, row by row.
CMatrix modelViewMatrix() {
    double mv[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    return CMatrix::fromColumnMajor(mv);
}

} // namespace

// Display lists are left for later, as render() builds them on first use. Without a light field
// both counts are 0, and render() then draws nothing.
QPRM_SphereHemisphere_Raycast::QPRM_SphereHemisphere_Raycast(QLightFieldData* data)
    : QPrismo(data) {
    name = QStringLiteral("Sphere Hemisphere Raycast");
    initPrograms();
    const LightField* lf = data->lightField();
    levelCount = lf ? lf->parameterization.lodCount : 0;
    imageSetCount = lf ? int(lf->imageSets.size()) : 0;
    displayListBase = 0;
}

QPRM_SphereHemisphere_Raycast::~QPRM_SphereHemisphere_Raycast() {
    releaseDisplayLists();
}

// A base of 0 stands for having no lists: render() returns early on it, and buildDisplayLists()
// takes a new range.
void QPRM_SphereHemisphere_Raycast::releaseDisplayLists() {
    m_displayLists = GLDisplayLists(NoCreate);
    displayListBase = 0;
}

// Each half is skipped once its program is set, so a repeated call keeps the parameter values
// changed since.
void QPRM_SphereHemisphere_Raycast::initPrograms() {
    if (!vertexProgram) {
        vertexProgram = Zym::getVP(QStringLiteral("vp_prm_raycast"));
        vertexParameters = copyParameters(vertexProgram);
        // The pointers kept here lead into vertexParameters, so later code can change a value in
        // place and upload the whole list, as uploadEye() does with the initial skip.
        for (ZymShaderParameter* p : *vertexParameters) {
            if (p->name == QLatin1String("errorThreshold"))
                (errorThresholdParameter = p)->values[0] = 0.1;
            else if (p->name == QLatin1String("epsilon"))
                (epsilonParameter = p)->values[0] = 0.01;
            else if (p->name == QLatin1String("stepsize"))
                (stepsizeParameter = p)->values[0] = 0.01;
            else if (p->name == QLatin1String("initialSkip"))
                (initialSkipParameter = p)->values[0] = kInitialSkip;
        }
    }
    if (!fragmentProgram) {
        fragmentProgram = Zym::getFP(QStringLiteral("fp_prm_raycaster"));
        setImageUnits(fragmentProgram);
        fragmentParameters = copyParameters(fragmentProgram);
        // The single-draw builds for the page counts of the light field's sets.
        m_singleDrawPrograms.clear();
        const LightField* lf = lightFieldData->lightField();
        for (int i = 0; lf && i < lf->imageSets.size(); ++i) {
            // A set without colour pages counts as having one; singleDrawPrograms() applies the
            // same minimum, so that both use the same key.
            const uint32_t pages =
                std::max<uint32_t>(uint32_t(lf->imageSets.at(i)->colorArray.size()), 1);
            // Sets with equal page counts share one build.
            if (m_singleDrawPrograms.count(pages)) continue;
            // The entry is made before the fetch, so a failure is remembered as well and not tried
            // again for the next set with this page count.
            SingleDrawPrograms& programs = m_singleDrawPrograms[pages];
            try {
                // If any of these fetches throws, all three pointers are cleared together;
                // singleDrawRefusal() then sees no programs and the set is drawn per triangle.
                programs.vertex = Zym::getVP(
                    ShaderSources::singleDrawName(QStringLiteral("vp_prm_raycast"), pages));
                programs.fragment = Zym::getFP(
                    ShaderSources::singleDrawName(QStringLiteral("fp_prm_raycaster"), pages));
                // With a single page both pointers name the same program, and setting its units
                // twice below changes nothing.
                programs.firstPageFragment =
                    pages > 1 ? Zym::getFP(ShaderSources::singleDrawName(
                                    QStringLiteral("fp_prm_raycaster"), pages, true))
                              : programs.fragment;
                for (const auto& units :
                     {RaycastSingleDraw::imageUnits(pages), RaycastSingleDraw::tableUnits(pages)})
                    for (const auto& [sampler, unit] : units) {
                        programs.fragment->setSamplerUnit(sampler, unit);
                        programs.firstPageFragment->setSamplerUnit(sampler, unit);
                    }
            } catch (const QException&) {
                // Not registered (a registry without them): the set per triangle.
                programs = {};
            }
        }
        for (ZymShaderParameter* p : *fragmentParameters) {
            if (p->name == QLatin1String("backgroundColor")) {
                backgroundColorParameter = p;
                for (int k = 0; k < 4; ++k)
                    p->values[k] = lf ? double(lf->backgroundColor[k]) : 0.0;
            } else if (p->name == QLatin1String("errThreshEpsilStepInitial")) {
                errThreshEpsilStepInitialParameter = p;
                // The same four defaults as in the vertex parameters above, packed into one
                // vector: error threshold, epsilon, step size and initial skip.
                const double values[4] = {0.1, 0.01, 0.01, kInitialSkip};
                std::copy(values, values + 4, p->values);
            } else if (p->name == QLatin1String("earlyBackgroundTest")) {
                (earlyBackgroundTestParameter = p)->values[0] = 0.0;
            }
        }
    }
    initialized = true;
}

// With no levels the second test turns 0 into -1, which render() and lod() take as nothing to
// draw.
int QPRM_SphereHemisphere_Raycast::clampLevel(int level) const {
    if (level < 0) level = 0;
    if (level >= levelCount) level = levelCount - 1;
    return level;
}

QPRM_SphereHemisphere_Raycast::SingleDrawPrograms
QPRM_SphereHemisphere_Raycast::singleDrawPrograms(uint32_t pages) const {
    // A page count without a build gives null programs, not an error.
    const auto found = m_singleDrawPrograms.find(std::max<uint32_t>(pages, 1));
    return found == m_singleDrawPrograms.end() ? SingleDrawPrograms{} : found->second;
}

// An empty result means that the set can go in one draw; otherwise the text is the reason that
// drawPath() shows. The range check has to come before the set is looked up.
QString QPRM_SphereHemisphere_Raycast::singleDrawRefusal(int set) const {
    const LightField* lf = lightFieldData->lightField();
    if (perTriangleOnly) return QStringLiteral("asked for");
    if (!lf || set < 0 || set >= lf->imageSets.size()) return QStringLiteral("no image set");
    const LightFieldImageSet& images = *lf->imageSets.at(set);
    const SingleDrawPrograms programs = singleDrawPrograms(uint32_t(images.colorArray.size()));
    if (!programs.vertex || !programs.fragment) return QStringLiteral("no single-draw programs");
    return RaycastSingleDraw::refusal(images, lf->parameterization.cameras.size());
}

// The level plays no part in the answer, which depends on the current image set.
QString QPRM_SphereHemisphere_Raycast::drawPath(int) const {
    const QString refusal = singleDrawRefusal(imageSet);
    if (!refusal.isEmpty()) return QStringLiteral("per-triangle lists (%1)").arg(refusal);
    return QStringLiteral("one draw");
}

// levelCount comes from lodCount, while the bound here is the size of lods itself, so callers have
// to expect null even for a clamped level.
const LightFieldLOD* QPRM_SphereHemisphere_Raycast::lod(int level) const {
    const LightField* lf = lightFieldData->lightField();
    if (!lf || level < 0 || level >= int(lf->parameterization.lods.size())) return nullptr;
    return lf->parameterization.lods[size_t(level)].get();
}

void QPRM_SphereHemisphere_Raycast::levelSettings(uint32_t indexCount, double* initialSkip,
                                                  double* earlyBackgroundTest) {
    // Finer levels have smaller triangles, so the surface lies further from the
    // triangle: skip more of the ray, and test for background first.
    static const struct {
        uint32_t minIndices;
        int fifths;
        double early;
    } table[] = {{15360, 5, 1}, {3840, 4, 1}, {960, 3, 0}, {240, 2, 0}, {60, 1, 0}};
    *earlyBackgroundTest = 0.0;
    // Rows run from the largest count down and the first that fits wins: 4000 indices take the
    // 3840 row, for a skip of 0.29 * 4 / 5 = 0.232 and the early test on. Below 60 no row fits and
    // *initialSkip keeps the caller's value.
    for (const auto& row : table) {
        if (indexCount >= row.minIndices) {
            *initialSkip = kInitialSkip * row.fifths / 5;
            *earlyBackgroundTest = row.early;
            return;
        }
    }
}

// Prepares whatever is still lacking, finds the eye, then either hands over to renderMeasure() or
// replays the list for this level and image set, compiling it first if needed.
void QPRM_SphereHemisphere_Raycast::render(int level) {
    level = clampLevel(level);
    if (!initialized) initPrograms();
    if (!displayListsBuilt) updateDisplayLists();
    // Nothing to draw without levels, or for an image set the light field lacks.
    if (level < 0 || imageSet < 0 || imageSet >= imageSetCount || !displayListBase) return;

    CMatrix inverse;
    try {
        inverse = modelViewMatrix().getInverse();
    } catch (const QException&) {
        return; // a view that flattens the scene has no eye position and shows nothing
    }
    // The eye sits at the origin of view space, so the inverse model-view matrix carries it into
    // the light field's own space, where the cameras are.
    const CVector eye = inverse * CVector(0, 0, 0, 1);
    // A mask sends even colour output this way, because the lists are recorded with programs that
    // do not take one.
    if (output != Output::Colour || edgeMask.texture) return renderMeasure(level, eye);
    // Lists are numbered level by level: with 3 image sets, level 2 and set 1 give list 7.
    const int list = level * imageSetCount + imageSet;
    if (!listCompiled[size_t(list)]) compileDisplayList(level, imageSet);
    // Null programs mark a list recorded per triangle, which goes with the general pair.
    const auto [single, singleFragment] = listPrograms[size_t(list)];
    ZymShaderProgram* vp = single ? single : vertexProgram;
    ZymShaderProgram* fp = single ? singleFragment : fragmentProgram;
    vp->activateProgram();
    fp->activateProgram();
    // Uploaded for each draw and not recorded in the list, so that one list serves every view.
    uploadEye(vp, level, eye);
    glCallList(displayListBase + GLuint(list));
    vp->deactivateProgram();
    fp->deactivateProgram();
}

void QPRM_SphereHemisphere_Raycast::updateDisplayLists() {
    // Set before building, so that a refusal, such as too many lists, is not tried and warned
    // about again on each render().
    displayListsBuilt = true;
    buildDisplayLists();
}

// Reserves the list numbers and works out each level's settings, but records nothing;
// compileDisplayList() does that for a list when render() first needs it. Calling it again marks
// all lists for recompiling.
void QPRM_SphereHemisphere_Raycast::buildDisplayLists() {
    const LightField* lf = lightFieldData->lightField();
    // Widened first, because the product of two ints could overflow before it is compared with the
    // limit.
    const int64_t listCount = int64_t(levelCount) * imageSetCount;
    if (!lf || listCount <= 0) return;
    if (listCount > kMaxDisplayLists) {
        qWarning("%d levels × %d image sets are more display lists than are made; nothing is drawn",
                 levelCount, imageSetCount);
        return;
    }
    // A rebuild keeps the range it already has, so list numbers stay the same.
    if (!displayListBase) {
        m_displayLists = GLDisplayLists(GLsizei(listCount));
        displayListBase = m_displayLists.id();
    }
    listCompiled.assign(size_t(listCount), false);
    listPrograms.assign(size_t(listCount), {nullptr, nullptr});
    // Dropped so that the next single draw is prepared afresh from the cameras.
    m_singleDraw.reset();

    levelInitialSkip.assign(size_t(levelCount), kInitialSkip);
    levelEarlyBackgroundTest.assign(size_t(levelCount), 0.0);
    // Carried from level to level: one with fewer than 60 indices takes over the skip of the level
    // before it, and the first level starts from the parameter's present value.
    double initialSkip = initialSkipParameter ? initialSkipParameter->values[0] : kInitialSkip;
    for (int i = 0; i < levelCount; ++i) {
        const LightFieldLOD* level = lod(i);
        levelSettings(level ? level->indexCount : 0, &initialSkip,
                      &levelEarlyBackgroundTest[size_t(i)]);
        levelInitialSkip[size_t(i)] = initialSkip;
    }
    // Leaves the last level's skip in the parameter; uploadEye() replaces it with the right one
    // before each draw.
    if (initialSkipParameter) initialSkipParameter->values[0] = initialSkip;
}

// Records the list for level i and image set j, and notes which programs it belongs to. It draws
// nothing itself; render() replays the list afterwards.
void QPRM_SphereHemisphere_Raycast::compileDisplayList(int i, int j) {
    const LightFieldLOD* level = lod(i);
    const std::vector<CameraMatrix>& cameras =
        lightFieldData->lightField()->parameterization.cameras;
    // Must be in place before recording starts, because the fragment parameters are uploaded
    // within the list and keep the value they had then.
    if (earlyBackgroundTestParameter)
        earlyBackgroundTestParameter->values[0] = levelEarlyBackgroundTest[size_t(i)];

    const int list = i * imageSetCount + j;
    // Decided at compile time: a later change to what singleDrawRefusal() answers does not reach
    // this list until the lists are built again.
    const bool single = level && singleDrawRefusal(j).isEmpty();
    const LightFieldImageSet& images = *lightFieldData->lightField()->imageSets.at(j);
    const SingleDrawPrograms programs = singleDrawPrograms(uint32_t(images.colorArray.size()));
    ZymShaderProgram* vp = single ? programs.vertex : vertexProgram;
    ZymShaderProgram* fp = !single                                  ? fragmentProgram
                           : RaycastSingleDraw::inFirstPage(*level) ? programs.firstPageFragment
                                                                    : programs.fragment;
    if (single) {
        if (!m_singleDraw)
            m_singleDraw = std::make_unique<RaycastSingleDraw>(cameras, size_t(levelCount));
        // Runs before glNewList(), so that none of its GL calls end up in the list.
        m_singleDraw->prepare(size_t(i), *level);
    }
    // The uniform uploads recorded below need the programs' GL program in use.
    vp->activateProgram();
    fp->activateProgram();
    glNewList(displayListBase + GLuint(list), GL_COMPILE);
    if (single) {
        fp->setParameter(fragmentParameters.get());
        m_singleDraw->draw(size_t(i), images);
    } else {
        recordTriangles(level, j);
    }
    glEndList();
    vp->deactivateProgram();
    fp->deactivateProgram();
    listCompiled[size_t(list)] = true;
    // The recorded uniform uploads belong to these programs, so render() has to activate the same
    // pair before calling the list.
    listPrograms[size_t(list)] = {single ? vp : nullptr, single ? fp : nullptr};
}

// Fetches a fragment program by name and sets its sampler units once; later calls return the
// stored one without looking at `pages` or `maskUnit`. A name must therefore go with the same
// units each time. A `pages` of 0 stands for the per-triangle build, and a negative `maskUnit` for
// one without a mask.
ZymShaderProgram* QPRM_SphereHemisphere_Raycast::measureProgram(const QString& name, uint32_t pages,
                                                                int maskUnit) {
    // A reference into the map, written only after the units are set. If the fetch throws, the
    // entry stays null and the next call tries again.
    ZymShaderProgram*& program = m_measurePrograms[name];
    if (program) return program;
    ZymShaderProgram* fetched = Zym::getFP(name);
    if (pages == 0) {
        setImageUnits(fetched);
    } else {
        for (const auto& units :
             {RaycastSingleDraw::imageUnits(pages), RaycastSingleDraw::tableUnits(pages)})
            for (const auto& [sampler, unit] : units)
                fetched->setSamplerUnit(sampler, unit);
    }
    if (maskUnit >= 0) fetched->setSamplerUnit(QStringLiteral("EdgeMaskMap"), maskUnit);
    return program = fetched;
}

// Relies on the camera position being the program's first parameter, and on a clamped level, as it
// indexes levelInitialSkip. The whole parameter list is uploaded, so the skip must be written
// before the call to setParameter().
void QPRM_SphereHemisphere_Raycast::uploadEye(ZymShaderProgram* vp, int level, const CVector& eye) {
    ZymShaderParameter* camPos = vertexParameters->at(0);
    for (int k = 0; k < 3; ++k)
        camPos->values[k] = eye[k];
    if (initialSkipParameter) initialSkipParameter->values[0] = levelInitialSkip[size_t(level)];
    vp->setParameter(vertexParameters.get());
}

// Draws one level at once, without a display list, using the fragment program that fits the
// output. It makes the same choice between single draw and triangles as compileDisplayList(), and
// sets the eye, probe part and mask anew on each call.
void QPRM_SphereHemisphere_Raycast::renderMeasure(int level, const CVector& eye) {
    const LightFieldLOD* levelLod = lod(level);
    const LightFieldImageSet& images = *lightFieldData->lightField()->imageSets.at(imageSet);
    const bool single = levelLod && singleDrawRefusal(imageSet).isEmpty();
    const uint32_t pages = std::max<uint32_t>(uint32_t(images.colorArray.size()), 1);
    // The edge mask on the unit after the images' and tables'; with none left,
    // the colour program draws every fragment.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    // Counts on tableUnits() ending with its highest unit. Drawn per triangle, the images take
    // units 0-5, which leaves 6.
    const int maskUnit = single ? RaycastSingleDraw::tableUnits(pages).back().second + 1 : 6;
    // Units count from 0: with a limit of 16, unit 15 can still hold the mask but 16 cannot.
    const bool masked = output == Output::Colour && maskUnit < units;
    const QString suffix = output == Output::Probe        ? ShaderSources::kProbeSuffix
                           : output == Output::Confidence ? ShaderSources::kConfidenceSuffix
                           : masked                       ? ShaderSources::kEdgeMaskSuffix
                                                          : QString();
    ZymShaderProgram* vp = single ? singleDrawPrograms(pages).vertex : vertexProgram;
    ZymShaderProgram* fp =
        single ? measureProgram(ShaderSources::singleDrawName(
                                    QStringLiteral("fp_prm_raycaster"), pages,
                                    pages > 1 && RaycastSingleDraw::inFirstPage(*levelLod)) +
                                    suffix,
                                pages, masked ? maskUnit : -1)
               : measureProgram(QStringLiteral("fp_prm_raycaster") + suffix, 0,
                                masked ? maskUnit : -1);
    if (single) {
        if (!m_singleDraw)
            m_singleDraw = std::make_unique<RaycastSingleDraw>(
                lightFieldData->lightField()->parameterization.cameras, size_t(levelCount));
        m_singleDraw->prepare(size_t(level), *levelLod);
    }
    vp->activateProgram();
    fp->activateProgram();
    uploadEye(vp, level, eye);
    // Set before either branch below uploads the fragment parameters; otherwise the value from the
    // level drawn before would go along.
    if (earlyBackgroundTestParameter)
        earlyBackgroundTestParameter->values[0] = levelEarlyBackgroundTest[size_t(level)];
    if (output == Output::Probe) {
        const GLint part = ZymCg::instance()->uniform(fp, QStringLiteral("probePart")).location;
        // GL gives location -1 for a uniform that the linked program does not use, so the upload
        // is skipped then.
        if (part >= 0) glUniform1i(part, probePart);
    }
    if (masked) {
        const GLint scale =
            ZymCg::instance()->uniform(fp, QStringLiteral("edgeMaskScale")).location;
        if (scale >= 0) glUniform1i(scale, std::max(edgeMask.scale, 1));
        glActiveTexture(GLenum(GL_TEXTURE0 + maskUnit));
        glBindTexture(GL_TEXTURE_2D, edgeMask.texture);
        // Makes unit 0 active again, so that later texture calls do not land on the mask's unit.
        glActiveTexture(GL_TEXTURE0);
    }
    if (single) {
        fp->setParameter(fragmentParameters.get());
        m_singleDraw->draw(size_t(level), images);
    } else if (levelLod) {
        // Passes the program along, since the per-triangle uploads would otherwise go to the plain
        // colour program, which is not the active one here.
        recordTriangles(levelLod, imageSet, fp);
    }
    if (masked) {
        glActiveTexture(GLenum(GL_TEXTURE0 + maskUnit));
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    vp->deactivateProgram();
    fp->deactivateProgram();
}

// Draws the triangles one by one, each with its own uniforms and six textures. It runs both while
// a display list is being recorded and directly from renderMeasure(), so the GL calls made here
// must be ones that a list can hold. Without `fp` the uploads go to fragmentProgram.
void QPRM_SphereHemisphere_Raycast::recordTriangles(const LightFieldLOD* level, int j,
                                                    ZymShaderProgram* fp) {
    const std::vector<CameraMatrix>& cameras =
        lightFieldData->lightField()->parameterization.cameras;
    for (int unit = 0; unit < 6; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glEnable(GL_TEXTURE_2D);
    }
    // Drops triangles that face away from the eye, so the far side of the sphere casts no rays of
    // its own.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    // Triangles whose corners name cameras the file lacks were set aside on reading.
    for (uint32_t t : level ? level->validTriangles : std::vector<uint32_t>()) {
        const int32_t* c = &level->indices[3 * size_t(t)];
        for (int k = 0; k < 3; ++k) {
            const CameraMatrix& m = cameras[size_t(c[k])];
            // The 3×3 part of the 4×4 camera matrix, leaving out elements 3, 7 and 11. Corner k's
            // rotation goes into fragment parameter k, so the program's first three parameters
            // must be these.
            const double rotation[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            std::copy(rotation, rotation + 9, fragmentParameters->at(k)->values);
        }
        (fp ? fp : fragmentProgram)->setParameter(fragmentParameters.get());
        for (int k = 0; k < 3; ++k) {
            glActiveTexture(GL_TEXTURE0 + k);
            lightFieldData->bindColorTexture(unsigned(c[k]), j);
        }
        // Corner k has its colour on unit k and its depth on unit k + 3, matching setImageUnits().
        for (int k = 0; k < 3; ++k) {
            glActiveTexture(GL_TEXTURE3 + k);
            lightFieldData->bindDepthTexture(unsigned(c[k]), j);
        }
        std::array<double, 3> p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = cameraPosition(cameras[size_t(c[k])]);
            // Set before glBegin(), these stay current for all three vertices, so each fragment
            // gets the three camera positions unchanged by interpolation.
            glMultiTexCoord3d(GL_TEXTURE0 + k, p[k][0], p[k][1], p[k][2]);
        }
        glBegin(GL_TRIANGLES);
        // Pure red, green and blue at the corners turn into the corners' weights once
        // interpolated: midway between the first two, the colour is (0.5, 0.5, 0).
        glColor3f(1, 0, 0);
        glVertex3d(p[0][0], p[0][1], p[0][2]);
        glColor3f(0, 1, 0);
        glVertex3d(p[1][0], p[1][1], p[1][2]);
        glColor3f(0, 0, 1);
        glVertex3d(p[2][0], p[2][1], p[2][2]);
        glEnd();
    }
    for (int unit = 0; unit < 6; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
    // Culling is left off whatever it was before, so a caller that needs it has to enable it
    // again.
    glCullFace(GL_BACK);
    glDisable(GL_CULL_FACE);
}

// Draws the same valid triangles as the ray caster, as bare geometry. Polygon mode, scale and,
// unless `colored` is set, the colour come from the caller's GL state.
void QPRM_SphereHemisphere_Raycast::drawProxyTriangles(int level, bool colored) {
    const LightFieldLOD* l = lod(level);
    if (!l) return;
    const std::vector<CameraMatrix>& cameras =
        lightFieldData->lightField()->parameterization.cameras;
    glBegin(GL_TRIANGLES);
    for (uint32_t t : l->validTriangles) {
        if (colored) glColor3f(1, 1, 1);
        for (int k = 0; k < 3; ++k) {
            const std::array<double, 3> p =
                cameraPosition(cameras[size_t(l->indices[3 * size_t(t) + k])]);
            glVertex3d(p[0], p[1], p[2]);
        }
    }
    glEnd();
}

namespace {
// Switches off the programs and the six image units, so that the proxy is drawn by the
// fixed-function pipeline in its plain colour.
void proxyState(ZymShaderProgram* vertexProgram, ZymShaderProgram* fragmentProgram) {
    if (vertexProgram) vertexProgram->deactivateProgram();
    if (fragmentProgram) fragmentProgram->deactivateProgram();
    for (int unit = 0; unit < 6; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
}
} // namespace

void QPRM_SphereHemisphere_Raycast::drawProxy(int level) {
    level = clampLevel(level);
    proxyState(vertexProgram, fragmentProgram);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Moves the wireframe a tenth outwards, clear of the triangles drawn by render(). The scale
    // multiplies the current matrix, so a caller that goes on drawing has to save and restore it.
    glScalef(1.1f, 1.1f, 1.1f);
    drawProxyTriangles(level, true);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// The filled counterpart of drawProxy(), in whatever colour is current. Its scale of 1.05 lies
// between the ray-cast triangles and the wireframe's 1.1 when all start from the same matrix.
void QPRM_SphereHemisphere_Raycast::drawSolidProxy(int level) {
    level = clampLevel(level);
    proxyState(vertexProgram, fragmentProgram);
    glScalef(1.05f, 1.05f, 1.05f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    drawProxyTriangles(level, false);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
