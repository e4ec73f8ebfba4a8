// The level of detail a view draws, and the captured camera nearest to the view
// with the view that looks from it.
#include "LevelOfDetail.h"
#include "NearestCamera.h"
#include "ViewCamera.h"

#include "CMatrix.h"
#include "LightFieldParameterization.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Edges halving from level to level, as in a subdivided icosahedron.
const std::vector<double> kEdges{1.05, 0.55, 0.28, 0.14};

// The viewer's camera at its start, for a square view of `pixels` a side.
CameraView viewerView(int pixels, double zoom = 1.5) {
    ViewCamera camera;
    camera.degreesPerRadian = 57.295;
    camera.sceneRadius = 1.1;
    camera.viewAll();
    camera.zoom = zoom;
    return camera.view(pixels, pixels);
}

CameraMatrix cameraMatrix(const CMatrix& rotation) {
    double m[16];
    rotation.getColumnMajor(m);
    CameraMatrix out{};
    for (int i = 0; i < 16; ++i)
        out[size_t(i)] = float(m[i]);
    return out;
}

TEST(LevelOfDetail, AutomaticTakesTheCoarsestLevelWhoseCamerasAPixelFootprintResolves) {
    // Measured costs equal at every level: the quality rule alone decides.
    const std::vector<double> flat(kEdges.size(), 1.0);
    const int tiny = LevelOfDetail::automaticLevel(kEdges, viewerView(4), flat);
    const int large = LevelOfDetail::automaticLevel(kEdges, viewerView(1024), flat);
    EXPECT_LT(tiny, large);
    EXPECT_LT(LevelOfDetail::automaticLevel(kEdges, viewerView(8, 1.0), flat),
              LevelOfDetail::automaticLevel(kEdges, viewerView(8, 4.0), flat));
    // Every size gets the coarsest level whose cameras lie within kMaxEdgePixels
    // of each other on screen; beyond the finest, the finest.
    for (const int pixels : {2, 4, 8, 16, 32, 64, 128, 512, 4096}) {
        SCOPED_TRACE(pixels);
        const CameraView view = viewerView(pixels);
        const int level = LevelOfDetail::automaticLevel(kEdges, view, flat);
        const double length = LevelOfDetail::projectedLength(kEdges[size_t(level)], view);
        if (level < int(kEdges.size()) - 1) {
            EXPECT_LE(length, LevelOfDetail::kMaxEdgePixels);
        }
        if (level > 0) {
            EXPECT_GT(LevelOfDetail::projectedLength(kEdges[size_t(level - 1)], view),
                      LevelOfDetail::kMaxEdgePixels);
        }
    }
    // From 64 pixels up a coarser level shows (its cameras are 8 or more
    // pixels apart): the finest is drawn.
    for (const int pixels : {64, 128, 256, 512})
        EXPECT_EQ(LevelOfDetail::automaticLevel(kEdges, viewerView(pixels), flat), 3) << pixels;
}

TEST(LevelOfDetail, AutomaticNeverTakesALevelThatDrawsSlowerThanAFinerOne) {
    const CameraView tiny = viewerView(2); // every level is fine enough here
    const struct {
        const char* name;
        std::vector<double> costs;
        int expected;
    } cases[] = {
        {"flat", {1, 1, 1, 1}, 0},
        {"coarse cheaper", {1, 2, 3, 4}, 0},
        {"coarse dearer", {4, 3, 2, 1}, 3},
        {"level 1 cheapest", {3, 1, 2, 2}, 1},
        {"level 0 dearer than level 2 only", {2.5, 3, 2, 3}, 2},
        // Without measurements (or too few), the model: a larger triangle
        // costs more lookups a ray on this renderer, so the finest is drawn.
        {"modelled", {}, 3},
        {"too few", {1, 1}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelOfDetail::automaticLevel(kEdges, tiny, c.costs), c.expected) << c.name;
    const std::vector<double> modelled = LevelOfDetail::modelledCosts(kEdges);
    ASSERT_EQ(modelled.size(), kEdges.size());
    for (size_t i = 1; i < modelled.size(); ++i)
        EXPECT_LT(modelled[i], modelled[i - 1]) << "a finer level is cheaper in the model";
}

TEST(LevelOfDetail, ProjectedLengthFollowsThePictureWidthAndThePerspective) {
    const CameraView view = viewerView(200);
    const double unit = LevelOfDetail::projectedLength(1.0, view);
    // The near-plane frustum at the centre's distance: width / (2 · distance · tan(fov / 2) /
    // zoom).
    ViewCamera camera;
    camera.degreesPerRadian = 57.295;
    camera.sceneRadius = 1.1;
    camera.viewAll();
    const double halfHeight =
        camera.viewDistance * std::tan(0.5 * camera.fieldOfView / camera.degreesPerRadian) / 1.5;
    EXPECT_NEAR(unit, 100.0 / halfHeight, 0.01 * unit);
    EXPECT_NEAR(LevelOfDetail::projectedLength(0.5, view), unit / 2, 1e-9);
    EXPECT_NEAR(LevelOfDetail::projectedLength(1.0, viewerView(400)), 2 * unit, 1e-9);
}

TEST(LevelOfDetail, EachModeDrawsItsLevelWithinWhatTheRendererDraws) {
    const std::vector<double> seven{1, 0.5, 0.25, 0.125, 0.06, 0.03, 0.015};
    const CameraView view = viewerView(128);
    struct Case {
        LevelOfDetail choice;
        std::vector<double> edges;
        int expected;
    } cases[] = {
        {LevelOfDetail::finest(), kEdges, 3},
        {LevelOfDetail::finest(), seven, 4}, // levels beyond the renderer's last are not drawn
        {LevelOfDetail::fixed(0), kEdges, 0},
        {LevelOfDetail::fixed(2), kEdges, 2},
        {LevelOfDetail::fixed(9), kEdges, 3},
        {LevelOfDetail::automatic(), kEdges, LevelOfDetail::automaticLevel(kEdges, view)},
        {LevelOfDetail::automatic(), kEdges, 3}, // at 128 pixels, the finest
        {LevelOfDetail::finest(), {}, 0},
        {LevelOfDetail::automatic(), {}, 0},
        {LevelOfDetail::fixed(2), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.toText().toStdString() + " of " + std::to_string(c.edges.size()));
        EXPECT_EQ(c.choice.levelFor(c.edges, view), c.expected);
    }
}

TEST(LevelOfDetail, TypicalEdgesAverageTheTrianglesOfExistingCameras) {
    // An octahedron: cameras on the six axes, edges of length √2.
    LightFieldParameterization p;
    const double axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& a : axes) {
        CameraMatrix m{};
        m[2] = float(a[0]);
        m[6] = float(a[1]);
        m[10] = float(a[2]);
        p.cameras.push_back(m);
    }
    p.cameraCount = 6;
    const std::vector<std::vector<int32_t>> levels{
        {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4},
        {0, 2, 4, 0, 2, 99}, // the second triangle names a camera that does not exist
        {},
    };
    for (const auto& indices : levels) {
        auto lod = std::make_unique<LightFieldLOD>();
        lod->indices = indices;
        lod->indexCount = uint32_t(indices.size());
        lod->findValidTriangles(p.cameraCount);
        p.lods.push_back(std::move(lod));
    }
    p.lodCount = uint8_t(p.lods.size());
    const std::vector<double> edges = LevelOfDetail::typicalEdges(p);
    ASSERT_EQ(edges.size(), 3u);
    EXPECT_NEAR(edges[0], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(edges[1], std::sqrt(2.0), 1e-6);
    EXPECT_EQ(edges[2], 0.0);
}

TEST(LevelOfDetail, TextFormsReadBackAndNonsenseIsRefused) {
    for (const LevelOfDetail& choice : {LevelOfDetail::finest(), LevelOfDetail::automatic(),
                                        LevelOfDetail::fixed(0), LevelOfDetail::fixed(3)}) {
        const std::optional<LevelOfDetail> back = LevelOfDetail::fromText(choice.toText());
        ASSERT_TRUE(back) << choice.toText().toStdString();
        EXPECT_TRUE(*back == choice) << choice.toText().toStdString();
    }
    EXPECT_TRUE(LevelOfDetail::fromText(" AUTO ") == LevelOfDetail::automatic());
    for (const char* bad : {"", "-1", "x", "1.5", "level 2"})
        EXPECT_FALSE(LevelOfDetail::fromText(QString::fromLatin1(bad))) << bad;
}

TEST(NearestCamera, TheCameraMostAlongTheEyeDirectionIsChosen) {
    // Cameras on the six axes (turns about y, then two about x) and one between.
    std::vector<CameraMatrix> cameras;
    for (const double degrees : {0.0, 90.0, 180.0, 270.0})
        cameras.push_back(cameraMatrix(CMatrix::rotation(degrees * M_PI / 180, CVector(0, 1, 0))));
    for (const double degrees : {90.0, 270.0, 45.0})
        cameras.push_back(cameraMatrix(CMatrix::rotation(degrees * M_PI / 180, CVector(1, 0, 0))));
    for (size_t i = 0; i < cameras.size(); ++i) {
        const auto p = cameraPosition(cameras[i]);
        const int found = NearestCamera::nearest(cameras, {p[0] + 0.1, p[1] - 0.1, p[2] + 0.05});
        const auto q = cameraPosition(cameras[size_t(found)]);
        EXPECT_NEAR(q[0] * p[0] + q[1] * p[1] + q[2] * p[2], 1.0, 1e-6) << i;
    }
    EXPECT_EQ(NearestCamera::nearest({}, {0, 0, 1}), -1);
}

TEST(NearestCamera, TheViewLookingFromACameraHasTheCamerasAxes) {
    double turned[16];
    CMatrix::rotation(0.7, CVector(1, 2, -0.5)).getColumnMajor(turned);
    const struct {
        const char* what;
        CMatrix rotation;
        const double* orientation;
    } cases[] = {
        {"identity", CMatrix(), nullptr},
        {"oblique", CMatrix::rotation(2.1, CVector(0.3, -1, 0.4)), nullptr},
        {"half turn", CMatrix::rotation(M_PI, CVector(0, 1, 0)), nullptr},
        {"half turn about a diagonal", CMatrix::rotation(M_PI, CVector(1, 1, 0)), nullptr},
        {"oblique under an orientation", CMatrix::rotation(-1.3, CVector(1, 0, 1)), turned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CameraMatrix camera = cameraMatrix(c.rotation);
        ViewCamera view;
        view.viewAll();
        view.zoom = 2.5;
        view.arcBall = NearestCamera::lookingFrom(camera, c.orientation);
        CMatrix modelview = CMatrix::fromColumnMajor(view.modelView().data());
        if (c.orientation) modelview = modelview * CMatrix::fromColumnMajor(c.orientation);
        std::array<double, 16> m;
        modelview.getColumnMajor(m.data());
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(m[size_t(4 * col + row)], camera[size_t(4 * col + row)], 1e-5)
                    << row << "," << col;
        const auto eye = NearestCamera::eyeDirection(m);
        const auto at = cameraPosition(camera);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(eye[size_t(k)], at[size_t(k)], 1e-5);
        EXPECT_EQ(view.zoom, 2.5);
    }
}

} // namespace
