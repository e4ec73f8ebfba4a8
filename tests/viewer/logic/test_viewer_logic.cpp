// The viewer's logic without GL: reading scene documents, the blend sliders'
// layout and hit tests, the weight normalisation, the animation ranges and the
// animation clock.
#include "AnimationClock.h"
#include "AnimationRange.h"
#include "BlendSliderLayout.h"
#include "BlendWeights.h"
#include "CaptureRecord.h"
#include "SceneDocument.h"

#include <QDomDocument>
#include <QXmlStreamWriter>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Matrix = std::array<double, 16>;
// Matrices are listed column by column: the first four numbers are where x goes, then y, then z.
// In the scenes below the columns are up × front, up and front.
const Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const QString kFourLayers = QStringLiteral("Four layers supported only for layered rendering!");
const QString kParallel = QStringLiteral(
    "Orientation: front and up must be two directions that are not parallel; it is ignored");

// One document and what reading it must give. An empty optional means that the document does not
// say, which is different from a value of false, 0 or an empty name.
struct SceneCase {
    const char* what;
    const char* document;
    // Compared as a number: 0 is single, 1 layered and 2 animation. An unknown mode such as
    // "layers" gives 0.
    int sceneMode;
    // Set only in layered mode, where a missing attribute gives false; in the other modes it stays
    // empty even if the attribute is there.
    std::optional<bool> normalizeWeights;
    std::optional<Matrix> orientation;
    // Has three states: empty without a LightField element, a null string for a LightField without
    // a name, and otherwise the name of the last one.
    std::optional<QString> lightFieldName;
    std::vector<std::pair<QString, unsigned>> layers; // name, index
    std::vector<std::pair<int, int>> animations;
    // 0 as soon as the animation has a range, empty when it has none, so that a scene without
    // ranges does not reset the current one.
    std::optional<int> currentAnimation;
    bool hasOpenGL;
    // Compared in order and with repeats: six layers give the four-layer warning twice, once for
    // each layer beyond the fourth, and an orientation warning comes before them.
    QStringList warnings;
};

// The rows fill SceneCase by position, so a new field there shifts the values in each row. For the
// orientation rows, front 0,0,2 and up 0,3,0 have the cross product up × front = 6,0,0, which
// gives the diagonal 6, 3, 2. Parallel vectors have a zero cross product, so the identity takes
// its place. Of two Orientation elements the first counts, while of two LightField elements the
// last does.
const SceneCase kScenes[] = {
    {"empty single scene keeps everything",
     "<MultiLightField/>",
     0,
     {},
     {},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"Layered, TRUE, named layers; bad index gives 0",
     R"(<MultiLightField mode="Layered" normalization="TRUE">
          <layer name="back" index="2"/><!-- a comment -->text<layer index="x"/></MultiLightField>)",
     1,
     true,
     {},
     {},
     {{"back", 2}, {"", 0}},
     {},
     {},
     false,
     {}},
    {"normalisation outside layered mode is not read",
     R"(<MultiLightField mode="single" normalization="true"/>)",
     0,
     {},
     {},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"six layers: four and two warnings",
     R"(<MultiLightField mode="layered"><layer index="0"/><layer index="1"/><layer index="2"/>
          <layer index="3"/><layer index="4"/><LAYER index="5"/></MultiLightField>)",
     1,
     false,
     {},
     {},
     {{"", 0}, {"", 1}, {"", 2}, {"", 3}},
     {},
     {},
     false,
     {kFourLayers, kFourLayers}},
    {"layers and ranges outside their modes are ignored",
     R"(<MultiLightField mode="layers"><layer index="1"/><animation endFrame="3"/></MultiLightField>)",
     0,
     {},
     {},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"animation: ranges in document order, a bad start gives 0",
     R"(<MultiLightField mode="ANIMATION"><Animation name="a" startFrame="4" endFrame="8"/>
          <animation startFrame="-1" endFrame="2"/><layer index="1"/></MultiLightField>)",
     2,
     {},
     {},
     {},
     {},
     {{4, 8}, {0, 2}},
     0,
     false,
     {}},
    {"animation without children keeps the current animation",
     R"(<MultiLightField mode="animation"> </MultiLightField>)",
     2,
     {},
     {},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"the last LightField names the light field, in any case",
     R"(<MultiLightField><LightField name="a"/><LIGHTFIELD name="b"/></MultiLightField>)",
     0,
     {},
     {},
     QStringLiteral("b"),
     {},
     {},
     {},
     false,
     {}},
    {"a LightField without a name names none",
     R"(<MultiLightField><lightfield/></MultiLightField>)",
     0,
     {},
     {},
     QString(),
     {},
     {},
     {},
     false,
     {}},
    {"front 1,0,0 and up 0,1,0: x goes to -z",
     R"(<MultiLightField><Orientation front="1,0,0" up="0,1,0"/><Orientation front="0,1,0"/></MultiLightField>)",
     0,
     {},
     Matrix{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"parts after the third are ignored",
     R"(<MultiLightField><Orientation front="0,0,1,9" up="0,1,0,7"/></MultiLightField>)",
     0,
     {},
     kIdentity,
     {},
     {},
     {},
     {},
     false,
     {}},
    {"an empty up is parallel to any front",
     R"(<MultiLightField><Orientation front="1,0,0" up=",,"/></MultiLightField>)",
     0,
     {},
     kIdentity,
     {},
     {},
     {},
     {},
     false,
     {kParallel}},
    {"vectors are used as read: not normalised, a short one padded with 0",
     R"(<MultiLightField><Orientation front="0,0,2" up="0,3"/></MultiLightField>)",
     0,
     {},
     Matrix{6, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"parallel front and up: the identity, and its warning before the layers'",
     R"(<MultiLightField mode="layered"><layer/><layer/><layer/><layer/><layer/>
          <Orientation front="0,1,0" up="0,2,0"/></MultiLightField>)",
     1,
     false,
     kIdentity,
     {},
     {{"", 0}, {"", 0}, {"", 0}, {"", 0}},
     {},
     {},
     false,
     {kParallel, kFourLayers}},
    {"Orientation and OpenGL match their tags exactly",
     R"(<MultiLightField><orientation front="1,0,0"/><opengl/></MultiLightField>)",
     0,
     {},
     {},
     {},
     {},
     {},
     {},
     false,
     {}},
    {"the first OpenGL section is handed on",
     R"(<MultiLightField><OpenGL><LightField name="a" file="a.lfs"/></OpenGL><OpenGL/></MultiLightField>)",
     0,
     {},
     {},
     {},
     {},
     {},
     {},
     true,
     {}},
    {"a Capture element changes nothing else",
     R"(<MultiLightField mode="animation"><LightField name="spin"/>
          <Capture demo="true" samples="2" sets="3" turntable="120"/>
          <animation startFrame="0" endFrame="2"/><OpenGL/></MultiLightField>)",
     2,
     {},
     {},
     QStringLiteral("spin"),
     {},
     {{0, 2}},
     0,
     true,
     {}},
};

// Runs every row through SceneDocument::read and compares the result field by field, under the
// row's description.
TEST(SceneDocument, ReadsWhatTheDocumentSays) {
    for (const SceneCase& c : kScenes) {
        SCOPED_TRACE(c.what);
        QDomDocument dom;
        ASSERT_TRUE(dom.setContent(QString::fromUtf8(c.document)));
        const SceneDocument scene = SceneDocument::read(dom.documentElement());

        EXPECT_EQ(int(scene.sceneMode), c.sceneMode);
        EXPECT_EQ(scene.normalizeWeights, c.normalizeWeights);
        EXPECT_EQ(scene.orientation, c.orientation);
        // Must stop the test on a mismatch, as the next block dereferences both values.
        ASSERT_EQ(scene.lightFieldName.has_value(), c.lightFieldName.has_value());
        if (c.lightFieldName) {
            EXPECT_EQ(*scene.lightFieldName, *c.lightFieldName);
            // Qt compares a null string equal to an empty one, so the comparison above cannot tell
            // a missing name from name="".
            EXPECT_EQ(scene.lightFieldName->isNull(), c.lightFieldName->isNull());
        }
        std::vector<std::pair<QString, unsigned>> layers;
        // Names and indices are parallel lists joined by position below; unequal lengths would
        // make the loop index past the end of one.
        ASSERT_EQ(scene.layerNames.size(), scene.layerIndices.size());
        for (qsizetype i = 0; i < scene.layerNames.size(); ++i)
            layers.emplace_back(scene.layerNames[i], scene.layerIndices[i]);
        EXPECT_EQ(layers, c.layers);
        std::vector<std::pair<int, int>> ranges;
        for (const AnimationRange& r : scene.animations)
            ranges.emplace_back(r.startFrame, r.endFrame);
        EXPECT_EQ(ranges, c.animations);
        EXPECT_EQ(scene.currentAnimation, c.currentAnimation);
        EXPECT_EQ(!scene.openGL.isNull(), c.hasOpenGL);
        EXPECT_EQ(scene.warnings, c.warnings);
    }
}

TEST(SceneDocument, KeepsNamesAndTheOpenGLSection) {
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(QStringLiteral(
        R"(<MultiLightField mode="animation"><animation name="spin" startFrame="1" endFrame="5"/>
             <OpenGL _path="/data"><LightField name="a" file="a.lfs"/></OpenGL></MultiLightField>)")));
    const SceneDocument scene = SceneDocument::read(dom.documentElement());
    // An assertion, not an expectation, because the next line takes the first element.
    ASSERT_EQ(scene.animations.size(), 1);
    EXPECT_EQ(scene.animations[0].name, QStringLiteral("spin"));
    // The section itself, not a copy: the database reads the loader's _path on it.
    EXPECT_EQ(scene.openGL.attribute(QStringLiteral("_path")), QStringLiteral("/data"));
    EXPECT_EQ(scene.openGL.firstChildElement().attribute(QStringLiteral("file")),
              QStringLiteral("a.lfs"));
}

// Reads only the capture record of a document. The parse is checked with EXPECT because the fatal
// ASSERT macros need a function that returns void.
std::optional<CaptureRecord> readCapture(const QString& document) {
    QDomDocument dom;
    EXPECT_TRUE(dom.setContent(document));
    return SceneDocument::read(dom.documentElement()).capture;
}

TEST(CaptureRecord, RoundTripsThroughTheDocument) {
    // Every field off its default.
    CaptureRecord model;
    // The ampersand has to be escaped on writing and restored on reading, or the document would
    // not parse at all.
    model.model = QStringLiteral("models/teapot & cup.obj");
    // These fractions are exact in binary, so the comparison below can ask for equality after the
    // way through text.
    model.background = {0.25f, 0.5f, 1.0f, 0.75f};
    // 0.45 has no exact binary form: the text must carry enough digits to read back as the very
    // same double.
    std::tie(model.radius, model.turntable) = std::make_tuple(0.45, 10.0);
    std::tie(model.samples, model.sets, model.subdivisions, model.width, model.height) =
        std::make_tuple(3, 36, 2, 96, 64);
    // Larger than 32 bits hold, and with more digits than a default six-digit number format keeps.
    model.modelBytes = 123456789012;
    model.modelGeometry = QString(64, QLatin1Char('c'));
    // The other kind of record: the demo flag alone, with no model and the rest at its defaults.
    CaptureRecord demo;
    demo.demo = true;
    // Lists the fields that the round trip compares. A field added to CaptureRecord must be added
    // here and given a value off its default above, or its loss would go unnoticed.
    const auto fields = [](const CaptureRecord& r) {
        return std::make_tuple(r.model, r.demo, r.radius, r.background, r.samples, r.sets,
                               r.turntable, r.subdivisions, r.width, r.height, r.modelBytes,
                               r.modelGeometry);
    };
    for (const CaptureRecord& written : {model, demo}) {
        QByteArray text;
        QXmlStreamWriter xml(&text);
        // The record is written as a child of the root element, which is where SceneDocument::read
        // looks for it.
        xml.writeStartElement(QStringLiteral("MultiLightField"));
        written.write(xml);
        xml.writeEndElement();
        const std::optional<CaptureRecord> read = readCapture(QString::fromUtf8(text));
        // The written text is the failure message, as it shows whether the writer or the reader
        // lost something.
        ASSERT_TRUE(read) << text.constData();
        EXPECT_TRUE(fields(*read) == fields(written)) << text.constData();
    }
}

// A record exists only if a Capture element names a model or asks for the demo scene. What such an
// element leaves out takes the value of a default CaptureRecord.
TEST(CaptureRecord, WhatADocumentCannotSayKeepsTheDefaults) {
    EXPECT_FALSE(readCapture(QStringLiteral("<MultiLightField/>")));
    EXPECT_FALSE(readCapture(QStringLiteral(R"(<MultiLightField><Capture samples="2"/>
                                               </MultiLightField>)")))
        << "neither a model nor the demo scene";
    EXPECT_FALSE(readCapture(QStringLiteral(R"(<MultiLightField><capture demo="true"/>
                                               </MultiLightField>)")))
        << "the tag is matched exactly";
    const auto sparse = readCapture(
        QStringLiteral(R"(<MultiLightField><Capture model="m.obj"/></MultiLightField>)"));
    ASSERT_TRUE(sparse);
    const CaptureRecord defaults;
    EXPECT_EQ(sparse->samples, defaults.samples) << "an attribute left out keeps its default";
    EXPECT_EQ(sparse->radius, defaults.radius);
    // -1 stands for a size that was not given. A document cannot write it itself: modelBytes="-1"
    // is refused in the next test.
    EXPECT_EQ(sparse->modelBytes, -1);
    EXPECT_TRUE(sparse->problem.isEmpty()) << qPrintable(sparse->problem);
}

// A number that is not finite, not whole where it must be or out of the range
// lfkit make takes makes the record unusable, naming the attribute (samples="1e300"
// was cast to int: undefined behaviour).
TEST(CaptureRecord, NumbersOutsideTheirRangesMakeTheRecordUnusableNamingThem) {
    // Each row is put into an otherwise usable Capture element, so the problem can only come from
    // the attribute shown. The first samples row and the first radius row also pin how the
    // expected value is worded; most others check just that the attribute is quoted as it was
    // written.
    const struct {
        const char* attributes;
        const char* inProblem;
    } cases[] = {
        {R"(samples="1e300")", R"(samples="1e300" must be a whole number from 1 to 16)"},
        {R"(samples="-7")", R"(samples="-7")"},
        {R"(samples="2.5")", R"(samples="2.5")"},
        {R"(samples="many")", R"(samples="many")"},
        {R"(sets="nan")", R"(sets="nan")"},
        {R"(sets="10001")", R"(sets="10001")"},
        {R"(radius="0.9")", R"(radius="0.9" must be a number)"},
        {R"(radius="0")", R"(radius="0")"},
        {R"(turntable="inf")", R"(turntable="inf")"},
        {R"(subdivisions="5")", R"(subdivisions="5")"},
        {R"(width="0")", R"(width="0")"},
        {R"(height="1e10")", R"(height="1e10")"},
        {R"(modelBytes="1e300")", R"(modelBytes="1e300")"},
        {R"(modelBytes="-1")", R"(modelBytes="-1")"},
        {R"(modelGeometry="12ab")", "modelGeometry must be 64 hexadecimal digits"},
        {R"(background="2,0.5,x")", R"(background="2,0.5,x")"},
        {R"(background="0,0")", R"(background="0,0")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto record = readCapture(
            QStringLiteral("<MultiLightField><Capture model=\"m.obj\" %1/></MultiLightField>")
                .arg(QString::fromUtf8(c.attributes)));
        // The record is still returned when a number is bad. Having a record is therefore not
        // enough to use it: the caller must look at problem too.
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->problem.contains("capture record <Capture>"))
            << qPrintable(record->problem);
        EXPECT_TRUE(record->problem.contains(QString::fromUtf8(c.inProblem)))
            << qPrintable(record->problem);
    }
    // The ends of the ranges are records.
    const auto edges = readCapture(QStringLiteral(
        R"(<MultiLightField><Capture demo="true" samples="16" sets="10000" turntable="-360"
             subdivisions="0" width="8192" height="1" radius="0.7071" background="0,1,0"
             modelBytes="0"/></MultiLightField>)"));
    ASSERT_TRUE(edges);
    EXPECT_TRUE(edges->problem.isEmpty()) << qPrintable(edges->problem);
    EXPECT_EQ(edges->samples, 16);
    EXPECT_EQ(edges->sets, 10000);
}

// A relative path is joined to the folder and cleaned, so /data/fields with ../models/m.obj gives
// /data/models/m.obj. An absolute path ignores the folder.
TEST(CaptureRecord, ModelPathIsResolvedAgainstTheDocumentsFolder) {
    CaptureRecord record;
    record.model = QStringLiteral("../models/m.obj");
    EXPECT_EQ(record.modelPath(QStringLiteral("/data/fields")),
              QStringLiteral("/data/models/m.obj"));
    record.model = QStringLiteral("/elsewhere/m.obj");
    EXPECT_EQ(record.modelPath(QStringLiteral("/data/fields")), QStringLiteral("/elsewhere/m.obj"));
    record.demo = true;
    record.model.clear();
    // The demo scene has no model file. Joining its empty name to the folder would give /data,
    // which a caller could take for a path to open.
    EXPECT_TRUE(record.modelPath(QStringLiteral("/data")).isEmpty());
}

// A 130 × 96 widget: the sliders run from x = 30 to x = 120.
constexpr int kWidth = 130, kHeight = 96;

// Window coordinates grow upwards, so top is the larger number. Slider i has its top at height -
// 10 - 12 × i and its bottom 8 below: for slider 1 that is 96 - 10 - 12 = 74 and 66.
TEST(BlendSliderLayout, EdgesInWindowCoordinates) {
    const BlendSliderLayout layout(kWidth, kHeight, 3);
    EXPECT_EQ(layout.left(), 30);
    EXPECT_EQ(layout.right(), 120);
    const struct {
        int slider;
        double top, bottom;
    } cases[] = {{0, 86, 78}, {1, 74, 66}, {2, 62, 54}};
    for (const auto& c : cases) {
        EXPECT_EQ(layout.top(c.slider), c.top) << "slider " << c.slider;
        EXPECT_EQ(layout.bottom(c.slider), c.bottom) << "slider " << c.slider;
    }
    // The red part grows from the right end and covers the slider at weight 1.
    const std::pair<double, double> splits[] = {{0, 120}, {0.5, 75}, {1, 30}, {0.25, 97.5}};
    for (const auto& [weight, x] : splits)
        EXPECT_DOUBLE_EQ(layout.split(weight), x) << "weight " << weight;
    // Another left end and margin move both ends.
    const BlendSliderLayout moved(kWidth, kHeight, 1, 20, 30);
    EXPECT_EQ(moved.left(), 20);
    EXPECT_EQ(moved.right(), 100);
    EXPECT_DOUBLE_EQ(moved.split(0.5), 60);
}

// Rows count from the top, unlike the window coordinates above. Slider i is selected strictly
// between rows 10 + 12 × i and 18 + 12 × i, so slider 0 takes 11 to 17 and slider 1 takes 23 to
// 29. A row is below the sliders once it passes the last band's end: 31 for two sliders, 55 for
// four. Without sliders even row 0 counts as below, which the same sum would not give (18 - 12 =
// 6).
TEST(BlendSliderLayout, RowsSelectSlidersInsideOpenBands) {
    const struct {
        int count, y, slider;
        bool below;
    } cases[] = {
        {2, 0, -1, false},  {2, 10, -1, false}, {2, 11, 0, false}, {2, 17, 0, false},
        {2, 18, -1, false}, {2, 22, -1, false}, {2, 23, 1, false}, {2, 29, 1, false},
        {2, 30, -1, false}, {2, 31, -1, true},  {2, 80, -1, true}, {4, 54, -1, false},
        {4, 53, 3, false},  {4, 55, -1, true},  {1, 14, 0, false}, {1, 19, -1, true},
        {0, 0, -1, true},   {0, 14, -1, true},
    };
    for (const auto& c : cases) {
        const BlendSliderLayout layout(kWidth, kHeight, c.count);
        EXPECT_EQ(layout.sliderAtRow(c.y), c.slider) << c.count << " sliders, y = " << c.y;
        EXPECT_EQ(layout.belowSliders(c.y), c.below) << c.count << " sliders, y = " << c.y;
    }
}

// The inverse of the split: (120 - x) / 90, held between 0 and 1. At x = 48 that is 72 / 90 = 0.8,
// and a mouse dragged past either end keeps the weight at that end.
TEST(BlendSliderLayout, WeightFollowsTheMouseAndIsClamped) {
    const BlendSliderLayout layout(kWidth, kHeight, 2);
    const std::pair<int, double> cases[] = {{30, 1.0},  {0, 1.0},   {-50, 1.0}, {120, 0.0},
                                            {125, 0.0}, {400, 0.0}, {75, 0.5},  {48, 0.8}};
    for (const auto& [x, weight] : cases)
        EXPECT_DOUBLE_EQ(layout.weightAt(x), weight) << "x = " << x;
    // Where the mouse sets a weight, the slider shows its split.
    for (int x = 30; x <= 120; ++x)
        EXPECT_NEAR(layout.split(layout.weightAt(x)), x, 1e-9);
}

// A drawn slider includes its first row and column and excludes its end: slider 0 covers rows 10
// to 17 and columns 30 to 119. A pixel is red from the split on, so at weight 0.5 column 74 is
// grey and column 75 red.
TEST(BlendSliderLayout, PixelsOfTheDrawnSliders) {
    using Part = BlendSliderLayout::Part;
    const BlendSliderLayout layout(kWidth, kHeight, 2);
    // Always four weights, whatever the number of layers. With two layers the 0.3 must not show up
    // as a third slider.
    const std::array<double, 4> weights{0.5, 1.0, 0.3, 0.0};
    const struct {
        int x, y, slider;
        Part part;
    } cases[] = {
        {30, 10, 0, Part::Grey},  {74, 17, 0, Part::Grey},  {75, 10, 0, Part::Red},
        {119, 17, 0, Part::Red},  {29, 10, -1, Part::None}, {120, 10, -1, Part::None},
        {50, 9, -1, Part::None},  {50, 18, -1, Part::None}, {50, 21, -1, Part::None},
        {30, 22, 1, Part::Red},   {119, 29, 1, Part::Red},  {50, 30, -1, Part::None},
        {50, 34, -1, Part::None}, // no third slider with two layers
    };
    for (const auto& c : cases) {
        const BlendSliderLayout::Pixel pixel = layout.pixelAt(c.x, c.y, weights);
        EXPECT_EQ(pixel.slider, c.slider) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(pixel.part, c.part) << "(" << c.x << ", " << c.y << ")";
    }
    // Weight 0 leaves the slider all grey.
    EXPECT_EQ(BlendSliderLayout(kWidth, kHeight, 4).pixelAt(119, 46, weights).part, Part::Grey);
}

// Ties the hit test to the drawing: a click must never move a slider that is not visible under it.
// The reverse does not hold, since row 10 is drawn but selects nothing.
TEST(BlendSliderLayout, EveryRowThatSelectsASliderShowsIt) {
    const std::array<double, 4> weights{0.5, 0.5, 0.5, 0.5};
    for (int count = 1; count <= 4; ++count) {
        const BlendSliderLayout layout(kWidth, kHeight, count);
        for (int y = 0; y < kHeight; ++y) {
            const int selected = layout.sliderAtRow(y);
            // Rows between the bands select nothing and so promise nothing about the drawing.
            if (selected < 0) continue;
            for (int x : {30, 75, 119})
                EXPECT_EQ(layout.pixelAt(x, y, weights).slider, selected)
                    << count << " sliders, (" << x << ", " << y << ")";
        }
    }
}

// Weights past the layer count must be 0, so that unused layers add nothing to a blend.
TEST(BlendWeights, EqualShares) {
    const std::pair<int, BlendWeights::Weights> cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 0, 0, 0}},
        {2, {0.5, 0.5, 0, 0}},
        {3, {1.0 / 3, 1.0 / 3, 1.0 / 3, 0}},
        {4, {0.25, 0.25, 0.25, 0.25}},
    };
    for (const auto& [count, weights] : cases)
        EXPECT_EQ(BlendWeights::equalShares(count), weights) << count << " layers";
}

// The selected weight stays as set and the others are multiplied by (1 - selected) / (their sum).
// With 0.1 and 0.3 beside a selected 0.5 the factor is 0.5 / 0.4 = 1.25, which gives 0.125 and
// 0.375. A weight past the count, such as the 0.6 there, is not touched. If the others sum to 0
// there is nothing to scale: they stay 0 and the total stays below 1.
TEST(BlendWeights, NormalisingScalesTheOthers) {
    const struct {
        const char* what;
        BlendWeights::Weights before;
        int count, selected;
        BlendWeights::Weights after;
    } cases[] = {
        {"two halves, slider 0 at 0.8", {0.8, 0.5, 0, 0}, 2, 0, {0.8, 0.2, 0, 0}},
        {"others all 0 stay 0", {0.4, 0, 0, 0}, 3, 0, {0.4, 0, 0, 0}},
        {"others keep their proportions", {0.1, 0.3, 0.5, 0.6}, 3, 2, {0.125, 0.375, 0.5, 0.6}},
        {"the last slider at 1 silences the rest", {0.3, 0.3, 0.3, 1}, 4, 3, {0, 0, 0, 1}},
        {"a slider at 0 lets the others fill up", {0.1, 0, 0.3, 0}, 3, 1, {0.25, 0, 0.75, 0}},
    };
    for (const auto& c : cases) {
        // Copied because normalizeOthers changes the array in place and the table is const.
        BlendWeights::Weights weights = c.before;
        BlendWeights::normalizeOthers(weights, c.count, c.selected);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(weights[i], c.after[i], 1e-12) << c.what << ", weight " << i;
    }
}

// The wrap depends on where the new frame lands, not on the direction: below the range gives its
// end, above it gives its start. That is why stepping forward from 0 into 5 to 9 lands on 9 first,
// and then wraps to 5.
TEST(AnimationRange, StepsWrapAtEitherEnd) {
    const struct {
        AnimationRange range;
        int start, step;
        std::vector<int> frames;
    } cases[] = {
        {{2, 4, {}}, 2, +1, {3, 4, 2, 3}}, {{2, 4, {}}, 2, -1, {4, 3, 2, 4}},
        {{5, 9, {}}, 0, +1, {9, 5, 6, 7}}, // 0 + 1 lies below the range
        {{5, 9, {}}, 20, -1, {5, 9, 8}},   // 19 lies above it
        {{3, 3, {}}, 3, +1, {3, 3}},
    };
    for (const auto& c : cases) {
        int frame = c.start;
        std::vector<int> frames;
        // Each result is the start of the next step, so one row follows a whole run through the
        // wrap.
        for (size_t i = 0; i < c.frames.size(); ++i)
            frames.push_back(frame = c.range.nextFrame(frame, c.step));
        EXPECT_EQ(frames, c.frames) << c.range.startFrame << " to " << c.range.endFrame << " from "
                                    << c.start << " by " << c.step;
    }
}

// Both ends are held to the last image set, so 12 to 20 with ten sets becomes 9 to 9. A range
// whose start lies past its end, 5 to 2, shrinks to its end. With no image sets the result is -1
// to -1, which callers must not use as an index.
TEST(AnimationRange, BroughtIntoTheImageSets) {
    const struct {
        int start, end, imageSets, newStart, newEnd;
    } cases[] = {{3, 20, 10, 3, 9}, {12, 20, 10, 9, 9}, {2, 4, 10, 2, 4},
                 {5, 2, 10, 2, 2},  {0, 0, 1, 0, 0},    {0, 3, 0, -1, -1}};
    for (const auto& c : cases) {
        const AnimationRange range =
            AnimationRange{c.start, c.end, QStringLiteral("r")}.within(c.imageSets);
        EXPECT_EQ(range.startFrame, c.newStart) << c.start << " to " << c.end;
        EXPECT_EQ(range.endFrame, c.newEnd) << c.start << " to " << c.end;
        EXPECT_EQ(range.name, QStringLiteral("r"));
    }
}

// The steps due are the whole steps since the start less those already handed out. At 24 per
// second 42 ms make 1.008 steps and 500 ms make 12, so the tick at 500 hands out the missing 11.
// When the clock goes back from 100 to 50 nothing is handed out or taken back: by 126 ms three
// steps are due, two were given, and one follows.
TEST(AnimationClock, StepsFollowTheClockNotTheTicks) {
    // Ticks at the given times (ms from the start); the steps each one hands out.
    const struct {
        const char* what;
        double rate;
        std::vector<int64_t> ticks;
        std::vector<int> steps;
    } cases[] = {
        {"24 per second, a tick every interval",
         24,
         {42, 84, 125, 167, 209, 250},
         {1, 1, 1, 1, 1, 1}},
        {"a tick too early hands out nothing", 24, {20, 41, 42}, {0, 0, 1}},
        {"a slow frame is made up at the next tick", 24, {42, 500, 542}, {1, 11, 1}},
        {"ticks twice as often as steps", 10, {50, 100, 150, 200}, {0, 1, 0, 1}},
        {"a clock that goes back hands out nothing", 24, {100, 50, 126}, {2, 0, 1}},
    };
    for (const auto& c : cases) {
        AnimationClock clock(c.rate);
        clock.start(0);
        std::vector<int> steps;
        for (const int64_t t : c.ticks)
            steps.push_back(clock.stepsDue(t));
        EXPECT_EQ(steps, c.steps) << c.what;
    }

    // Over ten seconds of ticks at any spacing the count is the rate times the span.
    for (const int spacing : {1, 7, 42, 130, 999}) {
        AnimationClock clock;
        clock.start(1000);
        int total = 0;
        for (int64_t t = 1000; t <= 11000; t += spacing)
            total += clock.stepsDue(t);
        // The ticks need not land on the end: with a spacing of 7 the last falls at 10996. This
        // tick collects what is left, and adds nothing where the loop already reached 11000.
        total += clock.stepsDue(11000);
        EXPECT_EQ(total, 240) << "ticks every " << spacing << " ms";
    }
}

TEST(AnimationClock, RateIntervalAndLimits) {
    // The rate is held between 0.1 and 240, so zero and negative values cannot lead to a division
    // by zero. The interval is 1000 / rate rounded to whole milliseconds: 60 gives 16.67, so 17,
    // and 240 gives 4.17, so 4.
    const struct {
        double asked, rate;
        int interval;
    } cases[] = {{24, 24, 42},    {12, 12, 83},     {60, 60, 17},    {1000, 240, 4},
                 {0, 0.1, 10000}, {-5, 0.1, 10000}, {0.5, 0.5, 2000}};
    for (const auto& c : cases) {
        AnimationClock clock;
        clock.setRate(c.asked, 0);
        EXPECT_EQ(clock.rate(), c.rate) << c.asked;
        EXPECT_EQ(clock.intervalMs(), c.interval) << c.asked;
    }
    EXPECT_EQ(AnimationClock().rate(), 24.0);

    // A new rate counts from the moment it is set.
    AnimationClock clock(10);
    clock.start(0);
    EXPECT_EQ(clock.stepsDue(250), 2);
    // Counted from time 0 at the new rate, the tick at 260 would owe 26 steps less the 2 already
    // given. Counting from 250 it owes one.
    clock.setRate(100, 250);
    EXPECT_EQ(clock.stepsDue(260), 1);
    EXPECT_EQ(clock.stepsDue(350), 9);
}

} // namespace
