// The viewer's camera (the matrices GL holds after setupCamera) and what a
// scene document leaves in the viewer's members.
#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"

#include <QDomDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// Opens the protected steps to the tests.
class Viewer : public QPrismoWidget {
public:
    // Without a parent each viewer is a top-level window, so the tests can resize and show it by
    // itself.
    Viewer() : QPrismoWidget(nullptr) {}
    using QPrismoWidget::readScene;
    using QPrismoWidget::setupCamera;
};

// The four sides are measured on the near plane, and both plane distances are positive, as
// glFrustum takes them.
struct Frustum {
    double left, right, bottom, top, nearPlane, farPlane;
};

// Takes glFrustum's parameters back out of a projection matrix.
Frustum frustumOf(const double p[16]) {
    // glFrustum stores p[10] = -(f + n) / (f - n) and p[14] = -2fn / (f - n), so dividing by p[10]
    // - 1 leaves n and by p[10] + 1 leaves f. For 3.9 and 6.1, p[10] is about -4.545 and p[14]
    // about -21.627: -21.627 / -5.545 = 3.9 and -21.627 / -3.545 = 6.1.
    const double n = p[14] / (p[10] - 1), f = p[14] / (p[10] + 1);
    // With p[0] = 2n / (r - l) and p[8] = (r + l) / (r - l), the width cancels out. A symmetric
    // frustum has p[8] = 0, which gives l = -r. The vertical pair works the same way with p[5] and
    // p[9].
    const double r = n * (p[8] + 1) / p[0], l = n * (p[8] - 1) / p[0];
    const double t = n * (p[9] + 1) / p[5], b = n * (p[9] - 1) / p[5];
    return {l, r, b, t, n, f};
}

struct CameraCase {
    int width, height;
    bool wide; // the field of view spans the height (aspect > 1)
};

TEST(ViewerCamera, FrustumSpansTheShorterSideWithTheViewersDivisor) {
    // fieldOfView 45, zoom 1.5, viewDistance 5, sceneRadius 1.1: near 3.9, far 6.1.
    // The half angle is taken with 57.295 degrees to the radian, not 180/pi: the
    // difference (about 2e-5 in top) is well above float precision.
    const double t = std::tan(45.0 / 57.295 * 0.5) / 1.5 * 3.9;
    // This checks the test itself: the two divisors must give tops further apart than the 2e-6
    // tolerance used below, otherwise the comparison could not tell them apart.
    ASSERT_GT(std::fabs(t - std::tan(M_PI / 8) / 1.5 * 3.9), 1e-5);
    // The square widget counts as not wide, but at aspect 1 both formulas give the same frustum.
    const CameraCase cases[] = {{400, 200, true}, {200, 400, false}, {200, 200, false}};
    for (const CameraCase& c : cases) {
        Viewer viewer;
        viewer.resize(c.width, c.height);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        // A window system may not grant the requested size, and the expected aspect ratio depends
        // on it.
        ASSERT_EQ(viewer.size(), QSize(c.width, c.height));
        QPrismoWidgetProbe::state(viewer).camera.fieldOfView = 45;
        QPrismoWidgetProbe::state(viewer).camera.zoom = 1.5;
        QPrismoWidgetProbe::state(viewer).camera.viewDistance = 5;
        QPrismoWidgetProbe::state(viewer).camera.sceneRadius = 1.1;
        // setupCamera leaves its result in the GL matrices, so the context must stay current until
        // both have been read back.
        viewer.makeCurrent();
        viewer.setupCamera();
        double p[16], m[16];
        glGetDoublev(GL_PROJECTION_MATRIX, p);
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        viewer.doneCurrent();

        const double aspect = double(c.width) / c.height;
        // At 400 x 200 the aspect is 2, so top is t and right is 2t. At 200 x 400 it is 0.5, so
        // top becomes t / 0.5 = 2t and right is t. The shorter side spans t either way.
        const double top = c.wide ? t : t / aspect, right = c.wide ? t * aspect : t;
        const Frustum f = frustumOf(p);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_NEAR(f.nearPlane, 3.9, 1e-5);
        EXPECT_NEAR(f.farPlane, 6.1, 1e-5);
        // The tolerance is tighter than the gap of about 1.6e-5 between the two divisors, so a
        // half angle taken with 180/pi would fail here.
        EXPECT_NEAR(f.top, top, 2e-6);
        EXPECT_NEAR(f.bottom, -top, 2e-6);
        EXPECT_NEAR(f.right, right, 2e-6);
        EXPECT_NEAR(f.left, -right, 2e-6);
        // The rounded figures: 1.08 and 2.15, exchanged for the tall widget.
        if (c.width != c.height) {
            // These literals do not come from t, so they would also catch a mistake in the
            // expected formula. The square case is left out because both of its sides are 1.077.
            EXPECT_NEAR(c.wide ? f.top : f.right, 1.077, 1e-3);
            EXPECT_NEAR(c.wide ? f.right : f.top, 2.154, 1e-3);
        }
        // No rotation, no pan: the scene centre 5 in front of the eye.
        const double identityAtDistance[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
        // OpenGL returns matrices column by column, so the translation sits at indices 12 to 14
        // and the -5 is the move along z.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], identityAtDistance[i], 1e-6) << "modelview " << i;
    }
}

// The scene radius is not set here, so the expected values rest on the widget's initial 1.1. A pan
// of 1 becomes 1.1 / 1.5, about 0.733.
TEST(ViewerCamera, PanMovesTheSceneInViewSpaceBySceneRadiusOverZoom) {
    Viewer viewer;
    viewer.resize(64, 64);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QPrismoWidgetProbe::state(viewer).camera.viewDistance = 5;
    QPrismoWidgetProbe::state(viewer).camera.zoom = 1.5;
    QPrismoWidgetProbe::state(viewer).camera.panX = 1;
    QPrismoWidgetProbe::state(viewer).camera.panY = -0.5;
    // Turned a quarter about y: the pan still moves along the view's x, so it is
    // applied after the rotation has turned the scene.
    QPrismoWidgetProbe::state(viewer).camera.arcBall.rotate(M_PI / 2, CVector(0, 1, 0));
    viewer.makeCurrent();
    viewer.setupCamera();
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    viewer.doneCurrent();
    // Had the pan been applied before the rotation, the quarter turn would carry the x shift into
    // depth: m[12] would be near 0 and m[14] near -5.733.
    EXPECT_NEAR(m[12], 1.1 / 1.5, 1e-6);
    EXPECT_NEAR(m[13], -0.5 * 1.1 / 1.5, 1e-6);
    EXPECT_NEAR(m[14], -5, 1e-6);
    // The scene's x axis now points along the view's -z.
    EXPECT_NEAR(m[0], 0, 1e-6);
    // Indices 0 to 2 are the image of the scene's x axis. A turn in the opposite sense would give
    // +1 here, so this also fixes the sign of the rotation.
    EXPECT_NEAR(m[2], -1, 1e-6);
}

// A Qt message handler is a plain function without a context argument, so its results have to go
// to a variable at namespace scope.
std::vector<QString> g_warnings;

// Messages of other severities are dropped, so debug output cannot disturb the expected counts.
void collectWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) g_warnings.push_back(text);
}

struct SceneCase {
    const char* what;
    const char* document;
    // Compared with the scene enumerator cast to int: the documents below expect 1 for layered, 2
    // for animation and 0 for a missing or unknown mode.
    int sceneMode;
    bool normalizeWeights;
    std::vector<unsigned> layerIndices;
    // The layers that are kept share the weight equally: one gets 1, two get 0.5 each, four get
    // 0.25 each, and unused places are 0.
    std::array<double, 4> blendWeights;
    int warnings;
    const char* renderObjectName;                      // nullptr: stays a null string
    std::optional<std::array<double, 16>> orientation; // nullopt: no orientation matrix
    std::vector<std::pair<int, int>> animations;
    // A document with ranges moves the frame to the start of the first one. Without ranges the
    // frame stays at 17, even in animation mode.
    int currentFrame; // the viewer starts at 17
};

// These equal the weights the widget is constructed with, so a document that sets no layers has to
// leave them as they were.
const std::array<double, 4> kUntouched{1, 0, 0, 0};

// Several cases fix how forgiving the reader is. Mode values match in either case, while "layers"
// is no mode and "yes" does not switch normalisation on. The tags lightfield and animation are
// accepted in lower case but orientation is not. Layers count only in layered mode, in document
// order; of six, the first four stay and the other two cause one warning each. A start frame that
// is not a number reads as 0.
const SceneCase kScenes[] = {
    {"Layered + TRUE",
     R"(<MultiLightField mode="Layered" normalization="TRUE"><layer index="2"/><layer index="0"/></MultiLightField>)",
     1,
     true,
     {2, 0},
     {0.5, 0.5, 0, 0},
     0,
     nullptr,
     std::nullopt,
     {},
     17},
    {"layered without normalisation",
     R"(<MultiLightField mode="layered" normalization="yes"><layer index="1"/></MultiLightField>)",
     1,
     false,
     {1},
     {1, 0, 0, 0},
     0,
     nullptr,
     std::nullopt,
     {},
     17},
    {"layers is not a mode",
     R"(<MultiLightField mode="layers"><layer index="1"/><LightField name="a"/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     "a",
     std::nullopt,
     {},
     17},
    {"lower-case orientation ignored",
     R"(<MultiLightField><orientation front="1,0,0"/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::nullopt,
     {},
     17},
    {"front 1,0,0 up 0,1,0",
     R"(<MultiLightField><Orientation front="1,0,0" up="0,1,0"/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::array<double, 16>{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
     {},
     17},
    {"default orientation is the identity",
     R"(<MultiLightField><Orientation/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::array<double, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
     {},
     17},
    {"six layers",
     R"(<MultiLightField mode="layered"><layer index="0"/><layer index="1"/><layer index="2"/>
                      <layer index="3"/><layer index="4"/><layer index="5"/></MultiLightField>)",
     1,
     false,
     {0, 1, 2, 3},
     {0.25, 0.25, 0.25, 0.25},
     2,
     nullptr,
     std::nullopt,
     {},
     17},
    {"two LightField names",
     R"(<MultiLightField><LightField name="a"/><LightField name="b"/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     "b",
     std::nullopt,
     {},
     17},
    {"LightField without name",
     R"(<MultiLightField><lightfield/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     "",
     std::nullopt,
     {},
     17},
    {"layer without mode",
     R"(<MultiLightField><layer index="1"/></MultiLightField>)",
     0,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::nullopt,
     {},
     17},
    {"bad startFrame",
     R"(<MultiLightField mode="animation"><animation startFrame="x" endFrame="5"/></MultiLightField>)",
     2,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::nullopt,
     {{0, 5}},
     0},
    {"animation starts at its first range",
     R"(<MultiLightField mode="Animation"><Animation startFrame="4" endFrame="8"/>
                                               <animation startFrame="1" endFrame="2"/><layer index="1"/></MultiLightField>)",
     2,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::nullopt,
     {{4, 8}, {1, 2}},
     4},
    {"animation without ranges",
     R"(<MultiLightField mode="animation"/>)",
     2,
     false,
     {},
     kUntouched,
     0,
     nullptr,
     std::nullopt,
     {},
     17},
};

TEST(ViewerScene, DocumentsSetTheViewersMembers) {
    // All warnings go to the collector until the handler is put back after the last case.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarning);
    for (const SceneCase& c : kScenes) {
        SCOPED_TRACE(c.what);
        QDomDocument document;
        ASSERT_TRUE(document.setContent(QString::fromUtf8(c.document)));
        Viewer viewer;
        // Neither 17 nor range 1 is an initial value, so a member that was reset can be told from
        // one that was left alone.
        QPrismoWidgetProbe::state(viewer).animation.frame = 17;
        QPrismoWidgetProbe::state(viewer).animation.range = 1;
        // Clearing after the viewer is built leaves only the warnings that readScene itself gives.
        g_warnings.clear();
        viewer.readScene(document.documentElement());

        EXPECT_EQ(int(viewer.state().scene), c.sceneMode);
        EXPECT_EQ(QPrismoWidgetProbe::state(viewer).layers.normalizeWeights, c.normalizeWeights);
        EXPECT_EQ(std::vector<unsigned>(QPrismoWidgetProbe::state(viewer).layers.indices.begin(),
                                        QPrismoWidgetProbe::state(viewer).layers.indices.end()),
                  c.layerIndices);
        // Names and indices have to grow together, even for layers without a name attribute, and a
        // layer beyond the fourth must be missing from both lists.
        EXPECT_EQ(QPrismoWidgetProbe::state(viewer).layers.names.size(),
                  qsizetype(c.layerIndices.size()));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(QPrismoWidgetProbe::state(viewer).layers.weights[i], c.blendWeights[i])
                << "weight " << i;
        EXPECT_EQ(int(g_warnings.size()), c.warnings);
        for (const QString& w : g_warnings)
            EXPECT_EQ(w, QStringLiteral("Four layers supported only for layered rendering!"));
        if (c.renderObjectName) {
            // QString's == treats null and empty strings as equal, so the case with "" proves only
            // that the name is empty. The null check in the other branch is the stricter one.
            EXPECT_EQ(QPrismoWidgetProbe::state(viewer).lightFieldName,
                      QString::fromUtf8(c.renderObjectName));
        } else {
            EXPECT_TRUE(QPrismoWidgetProbe::state(viewer).lightFieldName.isNull());
        }
        // Presence must agree before the matrix is dereferenced below.
        ASSERT_EQ(bool(QPrismoWidgetProbe::state(viewer).orientation), c.orientation.has_value());
        // For front 1,0,0 and up 0,1,0 the product up x front is (0, 0, -1), which gives the first
        // column of that case.
        if (c.orientation) {
            // Column 0 is up x front; up and front stand as read in columns 1 and 2.
            for (int i = 0; i < 16; ++i)
                EXPECT_DOUBLE_EQ((*QPrismoWidgetProbe::state(viewer).orientation)[size_t(i)],
                                 (*c.orientation)[size_t(i)])
                    << "index " << i;
        }
        // Only the frame numbers are compared; the name that each range also carries is left out.
        std::vector<std::pair<int, int>> ranges;
        for (const AnimationRange& r : QPrismoWidgetProbe::state(viewer).animation.ranges)
            ranges.emplace_back(r.startFrame, r.endFrame);
        EXPECT_EQ(ranges, c.animations);
        EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.frame, c.currentFrame);
        // The range index was set to 1 above, so 0 shows that reading ranges selects the first one
        // again.
        if (!c.animations.empty()) {
            EXPECT_EQ(QPrismoWidgetProbe::state(viewer).animation.range, 0);
        }
    }
    qInstallMessageHandler(previous);
}

} // namespace
