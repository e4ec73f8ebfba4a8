// Layered rendering: the blend sliders and their mouse handling, the dirty flags
// that keep a slider drag to the composite pass, the offscreen targets on resize,
// and the depth compositing of the two layers of the demo scene (layer 0 the ball
// and torus, layer 1 three boxes partly in front of the ball).
#include "GLTestSupport.h"
#include "LayeredTargets.h"
#include "MadeLightFieldTest.h"
#include "PictureCheck.h"
#include "QGLApplication.h"
#include "QLightFieldData.h"
#include "QLightFieldRenderObject.h"
#include "QOpenGLDatabase.h"
#include "QPrismoWidget.h"
#include "QPrismoWidgetProbe.h"
#include "QRenderTarget.h"
#include "RenderFixtures.h"

#include <QApplication>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace {

// The sliders run from x = 30 to x = W − 10 = 120: 90 pixels, so x = 120 − 90·w.
constexpr int kWidth = 130, kHeight = 96;

// Colour as plain integers, so that pixels can be compared exactly and blended values computed
// without the packing of QRgb.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Googletest uses this operator to print a colour in its failure messages.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
// Coordinates count from the top left, as QImage does; the textures read back from OpenGL start at
// the bottom row instead.
Rgb rgbAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}
int maxDifference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// What the sliders of n layers show at a pixel (x, y from the top), if one is there.
std::optional<Rgb> sliderPixel(int x, int y, int n, const std::array<double, 4>& weights,
                               int selected) {
    const double left = 30, right = kWidth - 10;
    for (int i = 0; i < n; ++i) {
        // Slider i fills the rows 10 + 12i to 17 + 12i and the columns 30 to 119, so four rows
        // between two sliders show the scene.
        if (y < 10 + 12 * i || y >= 18 + 12 * i || x < left || x >= right) continue;
        // The split moves left as the weight grows: 0.5 gives 120 * 0.5 + 30 * 0.5 = 75, and 0.8
        // gives 24 + 24 = 48.
        const double split = right * (1 - weights[size_t(i)]) + left * weights[size_t(i)];
        // Decided at the pixel's centre: with the split at 75, column 74 (74.5) is grey and column
        // 75 (75.5) is red.
        if (x + 0.5 < split) return Rgb{128, 128, 128};
        return i == selected ? Rgb{255, 204, 204} : Rgb{255, 128, 128};
    }
    return std::nullopt;
}

// Checks the rows the sliders may cover: the slider colours inside them, and no
// slider colour in the frame around them (the scene shows there).
void expectSliders(const QImage& image, int n, const std::array<double, 4>& weights, int selected,
                   const char* name) {
    // The three colours sliderPixel can return. Pixels where it returns none may have any colour
    // but these, so the check needs a scene that does not contain them near the sliders.
    const Rgb sliderColours[] = {{128, 128, 128}, {255, 128, 128}, {255, 204, 204}};
    int wrong = 0;
    // For two sliders this covers rows 6 to 37 and columns 26 to 123: the bands, the gap between
    // them and a margin on all sides, so a slider drawn too large is caught as well.
    for (int y = 6; y < 14 + 12 * n; ++y)
        for (int x = 26; x < kWidth - 6; ++x) {
            const std::optional<Rgb> expected = sliderPixel(x, y, n, weights, selected);
            const Rgb actual = rgbAt(image, x, y);
            const bool ok = expected ? actual == *expected
                                     : std::find(std::begin(sliderColours), std::end(sliderColours),
                                                 actual) == std::end(sliderColours);
            if (ok) continue;
            // Only the first wrong pixel is described; the others are counted, which keeps a
            // shifted slider from filling the log with hundreds of messages.
            if (wrong++ == 0)
                ADD_FAILURE() << name << ": pixel (" << x << ", " << y << ") is " << actual
                              << (expected ? ", expected a slider's"
                                           : ", a slider colour outside the sliders")
                              << (expected ? *expected : actual);
        }
    if (wrong)
        ADD_FAILURE() << name << ": " << wrong << " slider pixels wrong, picture at "
                      << qPrintable(gltest::saveForInspection(image, QString::fromLatin1(name)));
}

// Global, because a Qt message handler is a plain function pointer and cannot carry a counter of
// its own.
int s_layeredWarnings = 0;
QtMessageHandler s_previousHandler = nullptr;
// Counts warnings that contain the words "layered rendering" and hands each message on to the
// handler installed before, so the log stays complete.
void countLayeredWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("layered rendering")))
        ++s_layeredWarnings;
    if (s_previousHandler) s_previousHandler(type, context, text);
}

class LayeredTest : public fixtures::MadeLightFieldTest {
protected:
    static void SetUpTestSuite() { linkForSuite("layers", {"demo.lfs", "demo.xml"}); }
    static void TearDownTestSuite() {
        // While Qt still runs: the database outlives it, and its targets ask Qt for
        // the current context when they go.
        QOpenGLDatabase::database()->clear();
        // Called last, after the database has been emptied, because this function hides the base
        // class's version and nothing else would run it.
        MadeLightFieldTest::TearDownTestSuite();
    }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MadeLightFieldTest::SetUp());
        QGLApplication::s_pApp->readConfiguration(fixtures::layeredTargetsXml);
        makeViewer();
    }
    void TearDown() override { viewer.reset(); }

    void makeViewer(int width = kWidth, int height = kHeight) {
        // The old viewer goes first. With the assignment alone, the new widget would be built
        // while the old one still existed.
        viewer.reset();
        viewer = std::make_unique<QPrismoWidget>(nullptr);
        viewer->resize(width, height);
        viewer->show();
        // The window system shows a window asynchronously; without the wait the first paints could
        // fall before or after a test's first count.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }

    // Opens a scene document whose file names are relative to the light field's folder.
    void open(const QString& xml) {
        // The document is parsed into a member, and its paths are completed before setScene reads
        // them.
        ASSERT_TRUE(document.setContent(xml));
        QDomElement root = document.documentElement();
        placeInSuiteDir(root);
        viewer->setScene(root);
    }
    // The scene document that lfkit wrote: two layers.
    void openDemo() {
        QFile file(s_dir->filePath(QStringLiteral("demo.xml")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        open(QString::fromUtf8(file.readAll()));
    }
    // A scene of the demo light field (two image sets) with n layers, or in single mode.
    void openLayers(int n, bool normalise = false) {
        // n = 0 gives single mode without layer elements. The light field has two image sets, so n
        // = 3 makes a layer with no images behind it.
        QString layers;
        for (int i = 0; i < n; ++i)
            layers += QStringLiteral("<layer name=\"l%1\" index=\"%1\"/>").arg(i);
        // Passing all three strings to one arg() call replaces the markers in a single pass, so
        // text that is put in is not searched for markers again.
        open(QStringLiteral(
                 "<MultiLightField mode=\"%1\" normalization=\"%2\"><LightField name=\"demo\"/>%3"
                 "<OpenGL><LightField name=\"demo\" file=\"demo.lfs\"/></OpenGL></MultiLightField>")
                 .arg(n ? QStringLiteral("layered") : QStringLiteral("single"),
                      normalise ? QStringLiteral("true") : QStringLiteral("false"), layers));
    }

    // Follows Qt's convention: a move names no button but reports the left one as held, a release
    // names the button but no longer holds it. sendEvent returns after the event is handled, so
    // tests can read the state at once.
    void mouse(QEvent::Type type, int x, int y) {
        const QPointF p(x, y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, viewer->mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewer.get(), &event);
    }
    // Mind the order: press and release take y first, because the row decides which slider is hit,
    // while moveTo takes x first.
    void press(int y, int x = 60) { mouse(QEvent::MouseButtonPress, x, y); }
    void release(int y, int x = 60) { mouse(QEvent::MouseButtonRelease, x, y); }
    void moveTo(int x, int y = 14) { mouse(QEvent::MouseMove, x, y); }
    // Grabs slider i in the middle of its band and drags it to x.
    void dragSlider(int i, int x) {
        // Presses at row 14, 26 or 38 for slider 0, 1 or 2. There is no release, so the slider
        // stays held and further moveTo calls go on dragging it.
        press(14 + 12 * i);
        moveTo(x, 14 + 12 * i);
    }

    // A resize may arrive later through the event loop, so this waits for the new size and then
    // handles the events it left queued, paints among them.
    void resizeTo(int width, int height) {
        viewer->resize(width, height);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return viewer->width() == width && viewer->height() == height; }));
        QCoreApplication::processEvents();
    }

    // The scene's background as 8-bit values, rounded rather than cut: 0.2 becomes 51.
    Rgb background() const {
        const auto& c = viewer->lightFieldObject()->lightFieldData->lightField()->backgroundColor;
        return {int(std::lround(c[0] * 255)), int(std::lround(c[1] * 255)),
                int(std::lround(c[2] * 255))};
    }

    QDomDocument document;
    std::unique_ptr<QPrismoWidget> viewer;
};

// Largest colour difference over the rows below `firstRow` (the sliders lie above it).
int pictureDifference(const QImage& a, const QImage& b, int firstRow) {
    // Pictures of different size get 256, more than two channels can differ, so they fail whatever
    // limit a caller sets.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = firstRow; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, maxDifference(rgbAt(a, x, y), rgbAt(b, x, y)));
    return worst;
}

// The rows from `firstRow` down, where the sliders do not reach.
QImage belowRow(const QImage& image, int firstRow) {
    // The last of n bands ends at row 5 + 12n, so callers cut at 32 for two sliders (row 29) and
    // at 44 for three (row 41).
    return image.copy(0, firstRow, image.width(), image.height() - firstRow);
}

TEST_F(LayeredTest, TwoLayersReadShowTwoHalfSliders) {
    openDemo();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).scene, SceneKind::Layered);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.indices.size(), 2);
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.weights,
              (std::array<double, 4>{0.5, 0.5, 0.0, 0.0}));
    // Grey from 30 to the split at 75, red from there to 120, in rows 10–17 and 22–29.
    expectSliders(viewer->grabFrameBuffer(), 2, QPrismoWidgetProbe::state(*viewer).layers.weights,
                  -1, "two-sliders");
}

// A press hits slider i only for 10 + 12i < y < 18 + 12i. Row 10 is painted but does not react,
// row 11 does, and rows 18 and 22 miss again.
TEST_F(LayeredTest, BandsAreOpenRowIntervals) {
    openDemo();
    const struct {
        int y, selected;
    } presses[] = {{9, -1},  {10, -1}, {11, 0}, {17, 0},  {18, -1}, {20, -1},
                   {22, -1}, {23, 1},  {29, 1}, {30, -1}, {31, -1}, {80, -1}};
    for (const auto& c : presses) {
        // Cleared first, so a selection found afterwards can only come from this press.
        QPrismoWidgetProbe::state(*viewer).layers.selectedSlider = -1;
        press(c.y);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.selectedSlider, c.selected)
            << "press at y = " << c.y;
        // The release below then finds no slider held, and the next press starts from the same
        // state.
        QPrismoWidgetProbe::state(*viewer).layers.selectedSlider = -1;
        release(80);
    }
    // A release ends the grab wherever it happens: in a band, between or above
    // the bands, and below the last one.
    const struct {
        int y, selected;
    } releases[] = {{14, -1}, {26, -1}, {20, -1}, {10, -1}, {30, -1}, {31, -1}, {80, -1}};
    for (const auto& c : releases) {
        // Sets the held slider directly instead of pressing, so the releases are tested apart from
        // the hit test above.
        QPrismoWidgetProbe::state(*viewer).layers.selectedSlider = 0;
        release(c.y);
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.selectedSlider, c.selected)
            << "release at y = " << c.y;
    }
}

// The weight is (120 - x) / 90, clamped to 0 and 1: x = 48 gives 72 / 90 = 0.8, x = -40 gives 1
// and x = 500 gives 0.
TEST_F(LayeredTest, DraggingASliderSetsItsWeightFromX) {
    openDemo();
    const struct {
        int x;
        double weight;
    } cases[] = {{30, 1.0}, {0, 1.0},   {-40, 1.0}, {75, 0.5},
                 {48, 0.8}, {120, 0.0}, {121, 0.0}, {500, 0.0}};
    for (const auto& c : cases) {
        // Each drag changes weight 0, so every case starts from the same pair; the second weight
        // can then be checked for staying at 0.5.
        QPrismoWidgetProbe::state(*viewer).layers.weights = {0.5, 0.5, 0.0, 0.0};
        dragSlider(0, c.x);
        EXPECT_DOUBLE_EQ(QPrismoWidgetProbe::state(*viewer).layers.weights[0], c.weight)
            << "x = " << c.x;
        EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.weights[1], 0.5)
            << "x = " << c.x << ": without normalisation the other stays";
        release(80);
    }
    // The picture follows the drag: slider 0 all red, in the colour of the grabbed slider.
    QPrismoWidgetProbe::state(*viewer).layers.weights = {0.5, 0.5, 0.0, 0.0};
    // Not released, so slider 0 is still held when the picture is taken and shows the lighter red.
    // The next drag moves the selection to slider 1.
    dragSlider(0, 30);
    expectSliders(viewer->grabFrameBuffer(), 2, QPrismoWidgetProbe::state(*viewer).layers.weights,
                  0, "dragged-to-one");
    dragSlider(1, 120);
    expectSliders(viewer->grabFrameBuffer(), 2, QPrismoWidgetProbe::state(*viewer).layers.weights,
                  1, "dragged-to-zero");
}

// While a slider is held, its weight shows beside the cursor, just below the
// bar, following the drag; a release takes it away.
TEST_F(LayeredTest, TheWeightShowsUnderTheCursorWhileDragging) {
    openDemo();
    QPrismoWidgetProbe::state(*viewer).layers.weights = {0.5, 0.5, 0.0, 0.0};
    EXPECT_EQ(viewer->findChild<QLabel*>("sliderDragWeight"), nullptr) << "none before a drag";
    press(26); // slider 1
    // The label is looked up by its object name. It does not exist before the first press and is
    // hidden, not deleted, on release, so this pointer stays usable to the end of the test.
    auto* readout = viewer->findChild<QLabel*>("sliderDragWeight");
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->isVisible());
    // The press falls at x = 60, which would mean a weight of 0.67. The text still says 0.50: a
    // press only takes hold of the slider, and moves set the weight.
    EXPECT_EQ(readout->text(), "0.50") << "the held slider's weight from the press on";
    const struct {
        int x;
        const char* text;
    } moves[] = {{48, "0.80"}, {75, "0.50"}, {120, "0.00"}, {30, "1.00"}};
    for (const auto& m : moves) {
        moveTo(m.x, 26);
        EXPECT_EQ(readout->text(), m.text) << "x = " << m.x;
        EXPECT_TRUE(readout->isVisible());
        const QRect r = readout->geometry();
        // The cursor's column lies within the label's width, give or take a pixel. That leaves
        // room for the label to shift sideways near the widget's edges.
        EXPECT_LE(std::abs(r.center().x() - m.x), 1 + r.width() / 2) << "beside the cursor";
        EXPECT_GE(r.left(), 0);
        // Below slider 1's bar (rows 22 … 30 from the top), not over it.
        EXPECT_GE(r.top(), 30);
        EXPECT_LE(r.top(), 36);
    }
    release(80);
    EXPECT_FALSE(readout->isVisible());
}

// With normalisation the other weights share what the dragged one leaves, in their old proportion.
// Dragged to 0.8, it leaves 0.2 for 0.25 + 0.25, a factor of 0.4, so each becomes 0.1. If the
// others sum to 0 there is nothing to scale, and the total stays below 1.
TEST_F(LayeredTest, NormalisationScalesTheOtherWeights) {
    const struct {
        int layers;
        bool normalise;
        std::array<double, 4> start;
        int slider, x;
        std::array<double, 4> expected;
    } cases[] = {
        {2, true, {0.5, 0.5, 0, 0}, 0, 48, {0.8, 0.2, 0, 0}},
        {3, true, {0.5, 0.25, 0.25, 0}, 0, 48, {0.8, 0.1, 0.1, 0}},
        {3, true, {0.6, 0, 0, 0}, 0, 84, {0.4, 0, 0, 0}}, // the others were 0 and stay 0
        {3, true, {0.2, 0.3, 0.5, 0}, 2, 120, {0.4, 0.6, 0, 0}},
        {2, false, {0.5, 0.5, 0, 0}, 0, 48, {0.8, 0.5, 0, 0}},
        {3, false, {0.2, 0.3, 0.4, 0}, 1, 30, {0.2, 1.0, 0.4, 0}},
    };
    for (const auto& c : cases) {
        // The normalisation flag comes from the document, so each case opens its own scene. The
        // start weights are written afterwards, because reading a scene sets weights itself.
        openLayers(c.layers, c.normalise);
        ASSERT_EQ(QPrismoWidgetProbe::state(*viewer).layers.normalizeWeights, c.normalise);
        QPrismoWidgetProbe::state(*viewer).layers.weights = c.start;
        dragSlider(c.slider, c.x);
        // All four weights are compared, so a drag that touched a slot beyond the scene's layers
        // would fail too.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(QPrismoWidgetProbe::state(*viewer).layers.weights[size_t(i)],
                        c.expected[size_t(i)], 1e-12)
                << c.layers << " layers, normalise " << c.normalise << ", slider " << c.slider
                << " to x = " << c.x << ": weight " << i;
        release(80);
    }
}

// Follows the two counters, layer passes and frames, through a drag. A layer is rendered when it
// is marked dirty and its weight is above 0; otherwise the composite pass reuses the picture in
// its target.
TEST_F(LayeredTest, ADragRunsOnlyTheCompositePassAndZeroWeightLayersAreNotRayCast) {
    openDemo();
    // The counters run on over the viewer's life, so only differences mean anything.
    int passes = QPrismoWidgetProbe::layerPasses(*viewer);
    viewer->updateGL();
    EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer) - passes, 2)
        << "a new scene renders both layers";

    passes = QPrismoWidgetProbe::layerPasses(*viewer);
    const int frames = viewer->frameCount();
    // One repaint for this move, one for the next and one for the drag of slider 1 make the three
    // frames expected below. The presses add none.
    dragSlider(0, 50);
    moveTo(70);
    dragSlider(1, 120); // to weight 0: its target keeps its last picture
    EXPECT_EQ(viewer->frameCount() - frames, 3) << "every slider move repaints";
    EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer), passes) << "but only the composite pass";

    release(80); // below the bands: the next paint renders the layers again
    passes = QPrismoWidgetProbe::layerPasses(*viewer);
    viewer->updateGL();
    // Both layers were marked by the release, but slider 1 stands at weight 0, so only layer 0 is
    // rendered.
    EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer) - passes, 1)
        << "the layer at weight 0 is not ray-cast";
    // The skipped layer keeps its mark. Clearing it would bring back an outdated picture as soon
    // as the weight rises.
    EXPECT_TRUE(QPrismoWidgetProbe::layerDirty(*viewer)[1]);

    passes = QPrismoWidgetProbe::layerPasses(*viewer);
    // x = 100 is a weight of 20 / 90, about 0.22, which makes the layer visible and its pending
    // pass due.
    dragSlider(1, 100);
    EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer) - passes, 1)
        << "the layer whose weight rose above 0 is ray-cast";
    EXPECT_FALSE(QPrismoWidgetProbe::layerDirty(*viewer)[1]);
    moveTo(80, 26);
    EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer) - passes, 1) << "once";
}

// Runs each change from a settled state and compares the layer passes with the paints that
// followed: two per paint if the change marks all layers, none if it only concerns the sliders.
TEST_F(LayeredTest, SceneViewAndInputChangesMarkAllLayers) {
    openDemo();
    const struct {
        const char* name;
        std::function<void()> action, undo;
        bool marksAll;
    } cases[] = {
        {"new scene", [this] { openDemo(); }, nullptr, true},
        {"resize", [this] { resizeTo(kWidth + 20, kHeight + 10); },
         [this] { resizeTo(kWidth, kHeight); }, true},
        {"stereo", [this] { QPrismoWidgetProbe::state(*viewer).stereo = StereoMode::Anaglyph; },
         [this] { QPrismoWidgetProbe::state(*viewer).stereo = StereoMode::Mono; }, true},
        {"proxy", [this] { QPrismoWidgetProbe::renderObject(*viewer)->showProxy = true; },
         [this] { QPrismoWidgetProbe::renderObject(*viewer)->showProxy = false; }, true},
        {"key", [this] { QTest::keyClick(viewer.get(), Qt::Key_R); }, nullptr, true},
        {"camera drag",
         [this] {
             // With no slider held and the press at row 60, far below the bands, the moves turn
             // the camera instead of setting a weight.
             QPrismoWidgetProbe::state(*viewer).layers.selectedSlider = -1;
             press(60);
             moveTo(80, 60);
             release(60, 80);
         },
         nullptr, true},
        {"slider move",
         [this] {
             press(14);
             moveTo(40);
         },
         nullptr, false},
        {"press in a band", [this] { press(26); }, nullptr, false},
    };
    for (const auto& c : cases) {
        // Settle: a click on slider 0 clears the flag (its release lets go of the
        // slider), a paint renders what is pending.
        press(14);
        release(14);
        viewer->updateGL();
        // Both counters are read after the settling paint, so passes still pending from the case
        // before are not charged to this one.
        const int passes = QPrismoWidgetProbe::layerPasses(*viewer), frames = viewer->frameCount();
        c.action();
        viewer->updateGL();
        const int painted = viewer->frameCount() - frames;
        EXPECT_GE(painted, 1) << c.name;
        // An action may cause paints of its own besides the updateGL call, so the expected number
        // scales with them: three paints mean six passes.
        EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer) - passes, c.marksAll ? 2 * painted : 0)
            << c.name << ": layer passes in " << painted << " paints";
        // Changes that would carry over into later cases are taken back; an empty function tests
        // as false and is skipped.
        if (c.undo) c.undo();
    }
}

TEST_F(LayeredTest, AResizeReinitialisesTheTargetsAtTheNewSize) {
    openDemo();
    // A paint first, so that the targets exist with the widget's size before the resize is tested.
    viewer->updateGL();
    for (QRenderTarget* target : QPrismoWidgetProbe::layerTargets(*viewer)) {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(QSize(target->getWidth(), target->getHeight()), QSize(kWidth, kHeight));
    }
    dragSlider(0, 30);
    dragSlider(1, 120); // weights (1, 0): the picture is layer 0's alone
    release(14);

    const int passes = QPrismoWidgetProbe::layerPasses(*viewer);
    const QSize size(170, 120);
    resizeTo(size.width(), size.height());
    viewer->updateGL();
    // Layer 1 has weight 0, so a paint renders at most one layer, and the number of paints a
    // resize causes is not fixed; hence at least one.
    EXPECT_GE(QPrismoWidgetProbe::layerPasses(*viewer) - passes, 1)
        << "the layer passes run again after a resize";
    // The OpenGL calls below need the widget's context to be current.
    viewer->makeCurrent();
    for (int i = 0; i < 4; ++i) {
        QRenderTarget* target = QPrismoWidgetProbe::layerTargets(*viewer)[size_t(i)];
        ASSERT_NE(target, nullptr);
        // The viewer must still hold the targets registered under these names, not copies of its
        // own: a resize changes the objects in place.
        EXPECT_EQ(target, QOpenGLDatabase::database()->getRenderTarget(
                              QStringLiteral("offscreen%1").arg(i)));
        EXPECT_EQ(QSize(target->getWidth(), target->getHeight()), size) << "target " << i;
        // Asks OpenGL for the size of the textures themselves, since a target could report the new
        // size while its storage kept the old one.
        for (GLuint texture : {target->getColorTexture(0), target->getDepthTexture()}) {
            GLint w = 0, h = 0;
            glBindTexture(GL_TEXTURE_2D, texture);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
            EXPECT_EQ(QSize(w, h), size) << "texture " << texture << " of target " << i;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    viewer->doneCurrent();

    // Below the sliders the layered picture is the single-mode picture at the new size.
    const QImage layered = viewer->grabFrameBuffer();
    // The same light field without layers, as the reference for layer 0 shown alone.
    openLayers(0);
    const QImage single = viewer->grabFrameBuffer();
    gltest::PictureThresholds nearlySame;
    // One grey level is allowed, because the layered picture takes the extra way through a texture
    // and the composite pass.
    nearlySame.maxDifference = 1;
    gltest::expectPictureClose(belowRow(layered, 32), belowRow(single, 32), nearlySame,
                               QStringLiteral("resized-layered"));
}

// Predicts each pixel from the two layers' own colour and depth textures and compares it with what
// the composite pass draws for three sets of weights.
TEST_F(LayeredTest, DepthCompositingShowsTheNearestWeightedLayer) {
    openDemo();
    // Turned so that the side boxes come in front of the ball, and moved down so
    // that the top box is not under the sliders.
    press(60, 50);
    moveTo(80, 60);
    release(60, 80);
    QPrismoWidgetProbe::state(*viewer).camera.panY = -0.4;
    QPrismoWidgetProbe::state(*viewer).layers.weights = {1, 1, 0, 0};
    // This paint also fills the targets with the new view, so it has to come before they are read.
    // Both weights are above 0, otherwise one layer would be left out.
    const QImage both = viewer->grabFrameBuffer();

    // The layers' own pictures, from their targets (bottom row first).
    viewer->makeCurrent();
    std::vector<float> colour[2], depth[2];
    for (int i = 0; i < 2; ++i) {
        const QRenderTarget* target = QPrismoWidgetProbe::layerTargets(*viewer)[size_t(i)];
        colour[i] = gltest::readTextureRGBA(target->getColorTexture(0), kWidth, kHeight);
        depth[i] = gltest::readDepthTexture(target->getDepthTexture(), kWidth, kHeight);
    }
    viewer->doneCurrent();
    const Rgb bg = background();

    // Pixel classes: which layer has an object there, and which one is nearer.
    enum Class { Empty, BallOnly, BoxOnly, BoxInFront, BallInFront, Classes };
    auto classOf = [&](int x, int y) {
        // Flips the row, since the textures start at the bottom: with 96 rows, y = 95 is the
        // texture's first row and y = 0 its last.
        const size_t k = size_t(kHeight - 1 - y) * kWidth + size_t(x);
        const bool ball = depth[0][k] < 1, box = depth[1][k] < 1;
        // A depth below 1 means an object was drawn there, as 1 is the cleared far value. The
        // smaller depth is nearer, and equal depths count for the ball.
        if (ball && box) return depth[1][k] < depth[0][k] ? BoxInFront : BallInFront;
        return ball ? BallOnly : box ? BoxOnly : Empty;
    };
    int counts[Classes] = {};
    for (int y = 32; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ++counts[classOf(x, y)];
    // Makes sure that the chosen view really has overlapping and separate parts; without them the
    // comparison below could pass without testing anything.
    ASSERT_GT(counts[BoxInFront], 20) << "the boxes cover part of the ball";
    ASSERT_GT(counts[BallOnly], 20);
    ASSERT_GT(counts[BoxOnly], 20);

    // Which layer's colour each class shows (-1: the background).
    const struct {
        const char* name;
        std::array<double, 4> weights;
        // Indexed by Class, so the order of the enumerators matters: in "ball-layer" the third
        // entry, BoxOnly, is -1 because the box has no weight and the background shows.
        int shows[Classes];
    } cases[] = {
        {"both", {1, 1, 0, 0}, {-1, 0, 1, 1, 0}},
        {"ball-layer", {1, 0, 0, 0}, {-1, 0, -1, 0, 0}},
        {"box-layer", {0, 1, 0, 0}, {-1, -1, 1, 1, 1}},
    };
    // A layer's alpha is its coverage: where the shown layer covers a pixel
    // only in part (its edge), the layer behind it, or the background, shows
    // through by the rest, premultiplied "over".
    auto coverage = [&](int i, int x, int y) {
        const size_t k = size_t(kHeight - 1 - y) * kWidth + size_t(x);
        return depth[i][k] < 1 ? double(colour[i][4 * k + 3]) : 0.0;
    };
    // One channel of a layer from 0 to 1, with the background colour where the layer has no
    // object.
    const auto channel = [&](int i, int x, int y, int ch) {
        const size_t k = size_t(kHeight - 1 - y) * kWidth + size_t(x);
        const int b[3] = {bg.r, bg.g, bg.b};
        return depth[i][k] < 1 ? double(colour[i][4 * k + ch]) : b[ch] / 255.0;
    };
    auto over = [&](int front, int behind, int x, int y) {
        const double a = coverage(front, x, y);
        int out[3];
        const int b[3] = {bg.r, bg.g, bg.b};
        for (int ch = 0; ch < 3; ++ch) {
            const double g = b[ch] / 255.0;
            const double under = behind < 0 ? g : channel(behind, x, y, ch);
            // A layer's colour already contains the background by 1 - a. That share is taken out
            // and the same share of what lies behind put in. With a = 0.75, front 0.65, background
            // 0.2 and 0.8 behind: 0.65 - 0.05 + 0.2 = 0.8, or 204. With nothing behind, the two
            // terms cancel.
            out[ch] =
                int(std::lround(255 * (channel(front, x, y, ch) - (1 - a) * g + (1 - a) * under)));
        }
        return Rgb{out[0], out[1], out[2]};
    };
    int edges = 0;
    // Counts partly covered box pixels in front of the ball, so that the blending in over() is
    // exercised and not just the choice of the nearer layer.
    for (int y = 32; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            edges += classOf(x, y) == BoxInFront && coverage(1, x, y) < 0.9;
    EXPECT_GT(edges, 0) << "box edges over the ball";
    for (const auto& c : cases) {
        QPrismoWidgetProbe::state(*viewer).layers.weights = c.weights;
        const QImage picture = viewer->grabFrameBuffer();
        int wrong = 0;
        for (int y = 32; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int layer = c.shows[classOf(x, y)];
                // The classes from BoxInFront on have an object in both layers, and there the
                // table holds 0 or 1, so 1 - layer is the other layer. The order of the test
                // matters: for a background entry of -1 the index would be 2. A layer of weight 0
                // does not show through.
                const bool behind = classOf(x, y) >= BoxInFront && c.weights[size_t(1 - layer)] > 0;
                const Rgb expected = layer < 0 ? bg : over(layer, behind ? 1 - layer : -1, x, y);
                if (maxDifference(rgbAt(picture, x, y), expected) <= 1) continue;
                if (wrong++ == 0)
                    ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") of class "
                                  << classOf(x, y) << " is " << rgbAt(picture, x, y)
                                  << ", expected " << expected;
            }
        EXPECT_EQ(wrong, 0) << c.name << ": "
                            << qPrintable(
                                   gltest::saveForInspection(picture, QString::fromLatin1(c.name)));
    }
    // The loop ends with the box layer alone, so this compares that picture with the one of both
    // layers.
    EXPECT_GT(pictureDifference(both, viewer->grabFrameBuffer(), 32), 0)
        << "the weights change the picture";
}

TEST_F(LayeredTest, ALayerBeyondTheImageSetsIsEmptyAndNeverWins) {
    openDemo();
    QPrismoWidgetProbe::state(*viewer).layers.weights = {1, 1, 0, 0};
    const QImage two = viewer->grabFrameBuffer();

    // Rows down to 41 now belong to sliders, which is why both pictures are compared from row 44
    // on.
    openLayers(3); // the light field has two image sets
    QPrismoWidgetProbe::state(*viewer).layers.weights = {1, 1, 1, 0};
    const QImage three = viewer->grabFrameBuffer();
    viewer->makeCurrent();
    const QRenderTarget* target = QPrismoWidgetProbe::layerTargets(*viewer)[2];
    // The third layer's depth must be 1 at every pixel. Being nowhere nearer than another layer,
    // it cannot win a pixel even with full weight.
    const std::vector<float> depth =
        gltest::readDepthTexture(target->getDepthTexture(), kWidth, kHeight);
    viewer->doneCurrent();
    EXPECT_EQ(std::count(depth.begin(), depth.end(), 1.0f), long(depth.size()))
        << "cleared at far depth";
    gltest::PictureThresholds identical;
    identical.maxDifference = 0;
    gltest::expectPictureClose(belowRow(three, 44), belowRow(two, 44), identical,
                               QStringLiteral("beyond-image-sets"));
}

// The composite pass has texture inputs for four layers. Those a scene does not use must not keep
// pointing at a former scene's layer, so they are set to layer 0's textures.
TEST_F(LayeredTest, ReadingAScenePointsTheUnusedLayersAtLayerZero) {
    openLayers(3);
    viewer->updateGL();
    // Puts the third layer to use first, so that its inputs have something left over for the next
    // scene to replace.
    dragSlider(2, 60); // layer 2 in use, with a weight
    release(80);

    openDemo();
    EXPECT_EQ(QPrismoWidgetProbe::state(*viewer).layers.weights,
              (std::array<double, 4>{0.5, 0.5, 0.0, 0.0}));
    auto expectLayerZeroTextures = [&](const char* when) {
        const QRenderTarget* first = QPrismoWidgetProbe::layerTargets(*viewer)[0];
        ASSERT_NE(first, nullptr) << when;
        for (int i = 2; i < 4; ++i) {
            // The parameters alternate: the image of layer i is at 2i and its depth at 2i + 1, so
            // layers 2 and 3 take the places 4 to 7.
            EXPECT_EQ(QPrismoWidgetProbe::compositeFragmentParameters(*viewer).at(2 * i)->texture,
                      first->getColorTexture(0))
                << when << ": image" << i;
            EXPECT_EQ(
                QPrismoWidgetProbe::compositeFragmentParameters(*viewer).at(2 * i + 1)->texture,
                first->getDepthTexture())
                << when << ": depth" << i;
        }
    };
    // Checked before any paint, so it is the reading of the scene that sets the inputs.
    expectLayerZeroTextures("after reading");
    viewer->updateGL();
    resizeTo(kWidth + 10, kHeight);
    viewer->updateGL();
    expectLayerZeroTextures("after a resize"); // the targets' textures are new ones
}

TEST_F(LayeredTest, AMissingTargetOrProgramWarnsOnceAndDrawsNothing) {
    const struct {
        const char* name;
        std::function<void()> remove, restore;
    } cases[] = {
        {"targets", [] { QOpenGLDatabase::database()->clear(); },
         // Reading the configuration destroys the scene's render object with the
         // database's other objects: open the scene again.
         [this] {
             QGLApplication::s_pApp->readConfiguration(fixtures::layeredTargetsXml);
             // The object is already gone with the database, so the viewer's pointer is cleared
             // before openDemo replaces the scene.
             QPrismoWidgetProbe::renderObject(*viewer) = nullptr;
             openDemo();
         }},
        {"composite programs",
         [] {
             // The ray-casting programs stay, so only compositing is impossible. The layers must
             // not be rendered then either, as the pass count below requires.
             renderfixtures::registerOnlyPrograms({"vp_prm_raycast", "fp_prm_raycaster"});
         },
         [] {
             renderfixtures::registerProgramCode({"vp_composite", "fp_composite"});
         }},
    };
    for (const auto& c : cases) {
        // The viewer goes before the targets or programs it draws with are taken away.
        viewer.reset();
        c.remove();
        s_layeredWarnings = 0;
        // Installed before the viewer is built, so a warning from the first show or from reading
        // the scene is counted along with those from the paints.
        s_previousHandler = qInstallMessageHandler(countLayeredWarnings);
        makeViewer();
        openDemo();
        // Three more paints, each of which finds the same thing missing; the warning must not be
        // repeated.
        for (int i = 0; i < 3; ++i)
            viewer->updateGL();
        qInstallMessageHandler(s_previousHandler);
        EXPECT_EQ(s_layeredWarnings, 1) << c.name;
        EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer), 0) << c.name;

        c.restore();
        // The same viewer has to recover on its next paint. In the programs case not even the
        // scene is opened again, so the earlier failure must not have been remembered as final.
        // The count was 0, so 2 means each layer was rendered once.
        viewer->updateGL();
        EXPECT_EQ(QPrismoWidgetProbe::layerPasses(*viewer), 2)
            << c.name << ": restored, the layers are drawn";
    }
}

} // namespace
