// The viewer's state and the status bar's text without a display: the rules
// that the window and the widget apply, checked on the value alone.
#include "SceneDocument.h"
#include "StatusText.h"
#include "ViewerState.h"

#include <QDomDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds a scene from literal XML for the tests below. A document that does not parse is reported
// here, but the caller still goes on with whatever SceneDocument::read makes of it.
SceneDocument document(const char* xml) {
    QDomDocument dom;
    EXPECT_TRUE(bool(dom.setContent(QByteArray(xml))));
    return SceneDocument::read(dom.documentElement());
}

TEST(ViewerState, StartsAsTheViewerShowedItsFirstPicture) {
    const ViewerState s;
    EXPECT_EQ(s.scene, SceneKind::Animation);
    EXPECT_EQ(s.stereo, StereoMode::Mono);
    EXPECT_FALSE(s.orientation);
    // Null rather than merely empty, which marks that no light field has been named yet.
    EXPECT_TRUE(s.lightFieldName.isNull());
    EXPECT_TRUE(s.levelOfDetail == LevelOfDetail::finest());
    EXPECT_EQ(s.layers.weights, (std::array<double, 4>{1, 0, 0, 0}));
    // -1 means that no slider is selected; valid sliders count from 0.
    EXPECT_EQ(s.layers.selectedSlider, -1);
    EXPECT_EQ(s.animation.step, +1);
    EXPECT_FALSE(s.animation.running);
    EXPECT_TRUE(s.overlays.shown);
    // The pictures depend on the rounded 57.295 degrees to the radian.
    EXPECT_EQ(s.camera.degreesPerRadian, 57.295);
    EXPECT_DOUBLE_EQ(s.camera.sceneRadius, 1.1);
    // At radius / sin(22.5°) a sphere of that radius just touches a 45 degree cone of view. For
    // 1.1 the distance is about 2.87. The division uses the camera's own constant, so the expected
    // angle has the same rounding.
    EXPECT_NEAR(s.camera.viewDistance, 1.1 / std::sin(22.5 / ViewCamera::kDegreesPerRadian), 1e-9);
    EXPECT_EQ(s.camera.zoom, 1.5);
}

// Equal shares replace the weights only for a layered scene, and the frame moves only for a scene
// with an animation range. Everything else keeps its value from before.
TEST(ViewerState, ScenesSetTheKindAndKeepWhatTheyDoNotSay) {
    const struct {
        const char* name;
        const char* xml;
        SceneKind scene;
        int frame;
        std::array<double, 4> weights;
    } cases[] = {
        {"single",
         "<MultiLightField mode='single'><LightField name='a'/></MultiLightField>",
         SceneKind::Single,
         7,
         {0.2, 0.3, 0, 0}},
        {"layered, equal shares",
         "<MultiLightField mode='layered'><LightField name='a'/><layer index='0'/>"
         "<layer index='1'/><layer index='2'/></MultiLightField>",
         SceneKind::Layered,
         7,
         {1.0 / 3, 1.0 / 3, 1.0 / 3, 0}},
        {"animation, first frame of the first range",
         "<MultiLightField mode='animation'><LightField name='a'/>"
         "<animation startFrame='3' endFrame='9'/></MultiLightField>",
         SceneKind::Animation,
         3,
         {0.2, 0.3, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerState s;
        // Values off their defaults, so that keeping them can be told from resetting them.
        s.animation.frame = 7;
        s.layers.weights = {0.2, 0.3, 0, 0};
        // Only its presence is checked afterwards, so the numbers do not matter.
        s.orientation = std::array<double, 16>{};
        s.applyScene(document(c.xml));
        EXPECT_EQ(s.scene, c.scene);
        EXPECT_EQ(s.lightFieldName, QStringLiteral("a"));
        EXPECT_EQ(s.animation.frame, c.frame);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(s.layers.weights[i], c.weights[i]) << i;
        EXPECT_TRUE(s.orientation) << "a scene without an orientation keeps the last one";
    }
}

// Follows one AnimationState through stepping, trimming to the image sets and checking a frame
// that was asked for. The parts build on each other: the last range of 2 to 5 is what keepWithin
// left behind.
TEST(ViewerState, AnimationStepsWrapAndStayInTheLightFieldsImageSets) {
    AnimationState a;
    EXPECT_FALSE(a.advance()) << "no range: nothing to step";
    a.ranges = {AnimationRange{2, 4, "walk"}};
    a.frame = 4;
    ASSERT_TRUE(a.advance());
    EXPECT_EQ(a.frame, 2);
    a.step = -1;
    a.advance();
    EXPECT_EQ(a.frame, 4);

    a.ranges = {AnimationRange{2, 9, "long"}};
    a.frame = 8;
    // Six image sets are numbered 0 to 5, so the range's end comes down from 9 to 5 and the frame
    // from 8 to 5. Without moving the frame as well, the state would show a set that does not
    // exist.
    a.keepWithin(6);
    EXPECT_EQ(a.ranges.first().endFrame, 5);
    EXPECT_EQ(a.frame, 5);

    EXPECT_FALSE(a.frameOutside(3));
    // The result is a message when the frame cannot be shown and empty when it can. With value_or
    // a missing message fails the comparison instead of being dereferenced.
    EXPECT_EQ(a.frameOutside(6).value_or(QString()),
              QStringLiteral("--frame 6: the animation shows image sets 2 to 5"));
    a.ranges.clear();
    EXPECT_EQ(a.frameOutside(0).value_or(QString()),
              QStringLiteral("--frame 0: the scene has no animation range to show"));
}

// These values are worked out on each call and not stored, so changing the scene kind, the stereo
// mode or the focus takes effect at once.
TEST(ViewerState, ImageSetShownFocusAndRefocusingFollowTheState) {
    ViewerState s;
    s.animation.frame = 5;
    EXPECT_EQ(s.imageSetShown(), 5);
    s.scene = SceneKind::Layered;
    EXPECT_EQ(s.imageSetShown(), 0) << "only animations pick the image set";

    EXPECT_FALSE(s.refocusing());
    s.refocus.enabled = true;
    EXPECT_TRUE(s.refocusing());
    // The refocus setting stays enabled; stereo only overrides it while it is on.
    s.stereo = StereoMode::Anaglyph;
    EXPECT_FALSE(s.refocusing()) << "stereo is drawn without depth of field";
    EXPECT_EQ(s.focusDistance(), s.camera.viewDistance) << "unset: the scene centre's";
    s.refocus.focus = 2.5;
    EXPECT_EQ(s.focusDistance(), 2.5);
}

TEST(ViewerState, SlidersNormaliseWhenTheSceneAsksAndLabelNameAndWeight) {
    LayerState layers;
    layers.indices = {0, 1, 2};
    // One name short of the three indices. The label of the third layer must therefore check the
    // length of the list before reading a name.
    layers.names = {QStringLiteral("ball"), QString()};
    layers.weights = {0.5, 0.25, 0.25, 0};
    // Without normalisation only the chosen weight changes, and the sum may pass 1: here it is
    // 1.5.
    layers.setWeight(0, 1.0);
    EXPECT_EQ(layers.weights, (std::array<double, 4>{1.0, 0.25, 0.25, 0}));
    layers.normalizeWeights = true;
    // The others sum to 0.5 and half is left for them, so the factor is 1 and they keep 0.25 each.
    // The labels below count layers from 1, while sliders count from 0.
    layers.setWeight(0, 0.5);
    EXPECT_DOUBLE_EQ(layers.weights[1], 0.25);
    EXPECT_DOUBLE_EQ(layers.weights[0] + layers.weights[1] + layers.weights[2], 1.0);
    EXPECT_EQ(layers.label(0), QStringLiteral("ball  0.50"));
    EXPECT_EQ(layers.label(1), QStringLiteral("layer 2  0.25")) << "an empty name";
    EXPECT_EQ(layers.label(2), QStringLiteral("layer 3  0.25")) << "no name";
}

TEST(ViewerState, CameraViewTurnsByTheOrientationAndKeepsThePose) {
    ViewerState s;
    // Turns the camera off its starting position, so that the comparisons below work on a general
    // rotation.
    s.camera.orbit(20, 10);
    // The first pair of sizes goes into the projection, the second becomes the view's width and
    // height. They differ here so that a mix-up shows.
    const CameraView plain = s.cameraView(200, 100, 400, 200);
    EXPECT_EQ(plain.width, 400);
    EXPECT_EQ(plain.height, 200);
    EXPECT_EQ(plain.projection, s.camera.projection(200, 100));
    EXPECT_EQ(plain.modelview, s.camera.modelView());
    // A quarter turn about z: x goes to y.
    s.orientation = std::array<double, 16>{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const CameraView turned = s.cameraView(200, 100, 400, 200);
    // The orientation is multiplied on the right, so it turns the scene before the camera sees it.
    // The first column then becomes the plain second one and the second column the plain first one
    // negated. Multiplied on the left, it would mix rows instead.
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(turned.modelview[size_t(row)], plain.modelview[size_t(4 + row)], 1e-12);
        EXPECT_NEAR(turned.modelview[size_t(4 + row)], -plain.modelview[size_t(row)], 1e-12);
    }
    ASSERT_TRUE(turned.pose);
    EXPECT_EQ(turned.pose->zoom, s.camera.zoom) << "the pose is the camera's, orientation or not";
}

TEST(StatusText, NamesTheLightFieldLevelTimesAndDepthOfField) {
    // The sample that the cases start from. With four levels the last is number 3, so drawing
    // level 2 reads "level 2/3".
    StatusText::ShownLightField lf;
    lf.fileName = QStringLiteral("demo.lfs");
    lf.cameraCount = 642;
    lf.imageSize = QSize(256, 128);
    lf.lodCount = 4;
    lf.levelDrawn = 2;
    lf.drawPath = QStringLiteral("one draw");
    ViewerState automatic;
    automatic.levelOfDetail = LevelOfDetail::automatic();
    ViewerState refocused;
    refocused.refocus.enabled = true;
    refocused.refocus.focus = 2.5;
    // A copy with refocusing still enabled, so the text has to explain why stereo shows no depth
    // of field.
    ViewerState stereo = refocused;
    stereo.stereo = StereoMode::Anaglyph;
    ViewerState chosen;
    chosen.levelOfDetail = LevelOfDetail::fixed(2);
    ViewerState animating;
    animating.scene = SceneKind::Animation;
    animating.animation.ranges = {AnimationRange{0, 7, QStringLiteral("spin")}};
    animating.animation.frame = 5;
    // A light field without the optional parts: each of them must vanish together with its
    // separator.
    StatusText::ShownLightField bare = lf;
    bare.imageSize.reset();
    bare.lodCount = 0;
    bare.drawPath.clear();

    // Times are rounded to one decimal, and the frame rate appears only when the timing's flag is
    // set: 80 with false is left out. The sample count shows until it reaches 32. The image set
    // appears only when there is a range, as "set 5/7" with the range's last frame; the default
    // state is also an animation but has none.
    const struct {
        const char* name;
        ViewerState state;
        std::optional<StatusText::ShownLightField> shown;
        StatusText::FrameTiming timing;
        int samples;
        const char* expected;
    } cases[] = {
        {"nothing open", ViewerState(), std::nullopt, {}, 0, "No light field"},
        {"open, timed",
         ViewerState(),
         lf,
         {12.34, 80, false},
         0,
         "demo.lfs · 642 cameras · 256 × 128 px · level 2/3 · one draw · 12.3 ms"},
        {"automatic level and frame rate",
         automatic,
         lf,
         {5, 81.24, true},
         0,
         "demo.lfs · 642 cameras · 256 × 128 px · level 2/3 (auto) · one draw · 5.0 ms · "
         "81.2 fps"},
        {"without images and levels", ViewerState(), bare, {}, 0, "demo.lfs · 642 cameras"},
        {"a level chosen", chosen, bare, {}, 0, "demo.lfs · 642 cameras"},
        {"a level chosen, with levels",
         chosen,
         lf,
         {},
         0,
         "demo.lfs · 642 cameras · 256 × 128 px · level 2/3 (chosen) · one draw"},
        {"animating",
         animating,
         bare,
         {4, 0, false},
         0,
         "demo.lfs · 642 cameras · set 5/7 · 4.0 ms"},
        {"depth of field accumulating",
         refocused,
         std::nullopt,
         {},
         6,
         "No light field · focus 2.500, 6/32 samples"},
        {"depth of field converged",
         refocused,
         std::nullopt,
         {},
         32,
         "No light field · focus 2.500"},
        {"depth of field in stereo",
         stereo,
         std::nullopt,
         {},
         0,
         "No light field · Depth of Field is off in stereo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusText::statusText(c.state, c.shown, c.timing, c.samples),
                  QString::fromUtf8(c.expected))
            << c.name;
    // No levels at all gives no text, instead of a count that ends at -1.
    EXPECT_TRUE(StatusText::levelText(ViewerState(), 0, 0).isEmpty());
    // The times stand apart, in the status bar's permanent area.
    EXPECT_EQ(StatusText::timingText({34.5, 20.4, true}), QStringLiteral("34.5 ms · 20.4 fps"));
    EXPECT_EQ(StatusText::sceneText(ViewerState(), lf, 0),
              QStringLiteral("demo.lfs · 642 cameras · 256 × 128 px · level 2/3 · one draw"));
}

} // namespace
