// Held-out views from NeRF-style poses files (the intrinsics each frame gets,
// its picture, the refusals) and the pictures as eval compares them.
#include "HeldOutViews.h"
#include "ImageCompare.h"
#include "PinholeCamera.h"
#include "QException.h"
#include "ViewEvaluation.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bare key and value without braces, so a case can put it next to other keys in a frame object.
// The rotation is the identity and the last column puts the eye at (0.1, 0, 3), the position the
// tests below expect or convert.
const char* const kMatrix = R"("transform_matrix": [[1,0,0,0.1],[0,1,0,0],[0,0,1,3],[0,0,0,1]])";

// Gives an empty path when the file can't be opened, which the reader under test then fails on.
// The QFile is destroyed on return, so the bytes are flushed and closed before the caller reads
// them.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return QString();
    file.write(text);
    return path;
}

TEST(HeldOutViews, FramesTakeTheirIntrinsicsFromTheFrameThenTheFile) {
    struct Case {
        const char* what;
        QByteArray file; // FRAME stands for the frame's own keys
        // Expected intrinsics in pixels. Where a case gives no centre it is half the size, and
        // where it gives only one focal length both axes share it: the third case expects fy 70
        // and centre (16, 8) for 32 x 16. An angle gives half the size over the tangent of half
        // the angle, so 0.6911 across 40 pixels is 20 / 0.36, about 55.6.
        double fx, fy, cx, cy;
        int width, height;
    } cases[] = {
        // The Blender scenes: the angle across the width, the size from the picture (40 x 30).
        {"camera_angle_x",
         R"({"camera_angle_x": 0.6911, "frames": [{"file_path": "./r_0", FRAME}]})",
         20 / std::tan(0.6911 / 2), 20 / std::tan(0.6911 / 2), 20, 15, 40, 30},
        {"nerfstudio keys",
         R"({"fl_x": 50, "fl_y": 55, "cx": 31, "cy": 20, "w": 64, "h": 48, "frames": [{FRAME}]})",
         50, 55, 31, 20, 64, 48},
        {"the frame's own keys first",
         R"({"fl_x": 50, "w": 64, "h": 48, "frames": [{"fl_x": 70, "w": 32, "h": 16, FRAME}]})", 70,
         70, 16, 8, 32, 16},
        {"both angles",
         R"({"camera_angle_x": 1.0, "camera_angle_y": 0.5, "w": 60, "h": 20, "frames": [{FRAME}]})",
         30 / std::tan(0.5), 10 / std::tan(0.25), 30, 10, 60, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // Saved for each case, but only the first names it with a file_path. That case has no "w"
        // or "h", so its 40 x 30 can come from nowhere but this picture.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(picture.save(dir.filePath("r_0.png")));
        QByteArray text = c.file;
        // Replaces each FRAME in the text, so a case with several frames gets the matrix in all of
        // them.
        text.replace("FRAME", kMatrix);
        const auto views = HeldOutViews::readNerfFrames(writeFile(dir, "t.json", text));
        // An assertion, not an expectation, because the lines below index views[0].
        ASSERT_EQ(views.size(), 1u);
        const PinholeCamera p = pinholeOfView(views[0].camera);
        EXPECT_NEAR(p.fx, c.fx, 1e-9);
        EXPECT_NEAR(p.fy, c.fy, 1e-9);
        EXPECT_NEAR(p.cx, c.cx, 1e-9);
        EXPECT_NEAR(p.cy, c.cy, 1e-9);
        EXPECT_EQ(views[0].camera.width, c.width);
        EXPECT_EQ(views[0].camera.height, c.height);
        EXPECT_NEAR(p.position[0], 0.1, 1e-12);
        EXPECT_NEAR(p.position[2], 3, 1e-12);
        // A frame with a picture compares against it; ".png" was added to the Blender path.
        EXPECT_EQ(views[0].reference.endsWith("/r_0.png"), QByteArray(c.what) == "camera_angle_x");
    }
}

TEST(HeldOutViews, BadFilesFailNamingTheFrameAndTheCause) {
    struct Case {
        // Shown by SCOPED_TRACE when a case fails. Each file is meant to have one fault with the
        // rest valid, so that the message can be pinned to that fault.
        const char* what;
        QByteArray file;
        // The start of the expected message. What follows it, such as a path or a longer
        // explanation, is left free. The ball case shows the units at work: (0.1, 0, 3) over a
        // scale of 10 is (0.01, 0, 0.3), whose length is 0.3002.
        const char* message;
    } cases[] = {
        {"not JSON", "{frames", "not valid JSON"},
        {"no frames", R"({"fl_x": 1})", "no \"frames\" list"},
        {"empty frames", R"({"frames": []})", "\"frames\" is empty"},
        {"no matrix", R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{}]})",
         "frame 0: no \"transform_matrix\""},
        {"short matrix",
         R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{"transform_matrix": [[1,0,0,0],[0,1,0,0]]}]})",
         "frame 0: \"transform_matrix\" is not 4 rows of 4 numbers"},
        {"scaled matrix",
         R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{"transform_matrix": [[2,0,0,0],[0,1,0,0],[0,0,1,3],[0,0,0,1]]}]})",
         "frame 0: transform_matrix is not a rotation"},
        {"projective last row",
         R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{"transform_matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,3],[0,0,1,1]]}]})",
         "frame 0: \"transform_matrix\" does not end in the row 0 0 0 1"},
        {"no focal length", R"({"w": 8, "h": 8, "frames": [{FRAME}]})",
         "frame 0: no focal length: give \"fl_x\" or \"camera_angle_x\""},
        {"focal length a string", R"({"fl_x": "50", "w": 8, "h": 8, "frames": [{FRAME}]})",
         "frame 0: \"fl_x\" is not a finite number"},
        {"angle out of range", R"({"camera_angle_x": 4, "w": 8, "h": 8, "frames": [{FRAME}]})",
         "frame 0: \"camera_angle_x\" must be an angle in radians between 0 and pi, not 4"},
        {"no size", R"({"fl_x": 50, "frames": [{FRAME}]})", "frame 0: no picture size"},
        {"huge size", R"({"fl_x": 50, "w": 100000, "h": 8, "frames": [{FRAME}]})",
         "frame 0: \"w\" must be a whole number from 1 to 8192, not 100000"},
        {"picture missing",
         R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{FRAME}, {"file_path": "test/r_1", FRAME}]})",
         "frame 1: the picture"},
        {"scale not positive",
         R"({"fl_x": 50, "w": 8, "h": 8, "orbicon": {"scale": 0}, "frames": [{FRAME}]})",
         "\"orbicon\": \"scale\" is not a positive finite number"},
        {"centre not three numbers",
         R"({"fl_x": 50, "w": 8, "h": 8, "orbicon": {"center": [1, 2]}, "frames": [{FRAME}]})",
         "\"orbicon\": \"center\" is not three finite numbers"},
        {"eye inside the object's ball (other units without the record)",
         R"({"fl_x": 50, "w": 8, "h": 8, "orbicon": {"scale": 10}, "frames": [{FRAME}]})",
         "frame 0: the camera is inside the ball that holds the object (0.3002 from its centre"},
        {"picture of another size",
         R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{"file_path": "r_0.png", FRAME}]})",
         "frame 0: the picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // The 40 x 30 picture is there for the last case, whose file says 8 x 8 and so must be
        // refused for the size and not for a missing file. In the missing picture case frame 0 is
        // valid, so the error has to name frame 1.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(picture.save(dir.filePath("r_0.png")));
        QByteArray text = c.file;
        text.replace("FRAME", kMatrix);
        try {
            HeldOutViews::readNerfFrames(writeFile(dir, "t.json", text));
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const QException& e) {
            // Checks the beginning and not just the presence of the text, so the frame and the
            // cause must come first.
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.message)))
                << e.message().toStdString();
            // A message must fit on one line, even where it quotes something from the input.
            EXPECT_FALSE(e.message().contains('\n'));
        }
    }
}

// Poses in the units an export recorded come back into the light field's; an
// eye on the cameras' sphere (a capture camera's) stays where it is.
TEST(HeldOutViews, EyesAreInTheLightFieldsUnits) {
    struct Case {
        const char* what;
        QByteArray file;
        // The expected eye is the file's position minus the centre, then divided by the scale. For
        // scale 2 and centre (1, -1, 0.5): (0.1 - 1) / 2 = -0.45, (0 + 1) / 2 = 0.5 and (3 - 0.5)
        // / 2 = 1.25. Scaling before the centre is taken off would give other numbers, so the case
        // fixes the order of the two steps.
        std::array<double, 3> position;
    } cases[] = {
        {"no record", R"({"fl_x": 50, "w": 8, "h": 8, "frames": [{FRAME}]})", {0.1, 0, 3}},
        {"scale and centre",
         R"({"fl_x": 50, "w": 8, "h": 8, "orbicon": {"scale": 2, "center": [1, -1, 0.5]},
             "frames": [{FRAME}]})",
         {-0.45, 0.5, 1.25}},
        // |(0.1, 0, 3)| = 3.00166…: the eye on the sphere once the units are undone.
        {"scale alone, on the sphere",
         R"({"fl_x": 50, "w": 8, "h": 8, "orbicon": {"scale": 3.0016662039607267},
             "frames": [{FRAME}]})",
         {0.1 / 3.0016662039607267, 0, 3 / 3.0016662039607267}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        QByteArray text = c.file;
        text.replace("FRAME", kMatrix);
        // No picture is written here: the cases give "w" and "h" and name no file_path, so the
        // size is known without one.
        const auto views = HeldOutViews::readNerfFrames(writeFile(dir, "t.json", text));
        ASSERT_EQ(views.size(), 1u);
        const PinholeCamera p = pinholeOfView(views[0].camera);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p.position[size_t(k)], c.position[size_t(k)], 1e-9);
    }
}

TEST(HeldOutViews, NovelViewsAreTheViewersPosesAndNamesAreSafe) {
    const auto views = HeldOutViews::novelViews(5, QSize(64, 48));
    ASSERT_EQ(views.size(), 5u);
    for (const HeldOutView& v : views) {
        // There is no picture to compare a novel view with, and the empty reference says so.
        EXPECT_TRUE(v.reference.isEmpty());
        EXPECT_EQ(v.camera.width, 64);
        ASSERT_TRUE(v.camera.pose.has_value()); // orbicon --camera-in restores it exactly
    }
    // The number in the name counts from 0 and is padded to three digits, so views[3] is 003 and
    // names sort in view order.
    EXPECT_EQ(views[3].name, QStringLiteral("novel-003"));
    // Each character outside the allowed set becomes one underscore: both slashes, the space and
    // the é. The leading dot is replaced as well, while later dots stay, so the result names
    // neither a parent folder nor a hidden file and keeps its .png.
    EXPECT_EQ(HeldOutViews::safeFileName("../r 0/é.png"), QStringLiteral("_._r_0__.png"));
    EXPECT_EQ(HeldOutViews::safeFileName(".hidden"), QStringLiteral("_hidden"));
}

TEST(ViewEvaluation, PicturesGoOverTheBackgroundByAlphaOrByTheMask) {
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    QImage alpha(2, 1, QImage::Format_ARGB32);
    alpha.setPixel(0, 0, qRgba(200, 100, 0, 255));
    alpha.setPixel(1, 0, qRgba(200, 100, 0, 51)); // a fifth: 4/5 of white
    // With no background given for the picture, its alpha decides how much of the new background
    // shows through.
    const QImage overWhite = ViewEvaluation::overBackground(alpha, std::nullopt, white, 2);
    EXPECT_EQ(overWhite.pixel(0, 0), qRgb(200, 100, 0));
    // Per channel 1/5 of the colour plus 4/5 of 255: 40 + 204 = 244, 20 + 204 = 224 and 0 + 204 =
    // 204.
    EXPECT_EQ(overWhite.pixel(1, 0), qRgb(244, 224, 204));

    QImage opaque(3, 1, QImage::Format_RGB32);
    // The largest channel difference from black is 2, equal to the tolerance, so the limit itself
    // still counts as background; the next pixel differs by 3 and is object. The pair pins the
    // comparison to "at most".
    opaque.setPixel(0, 0, qRgb(2, 1, 0)); // background within the tolerance
    opaque.setPixel(1, 0, qRgb(3, 0, 0)); // object
    opaque.setPixel(2, 0, qRgb(90, 80, 70));
    // The picture has no alpha, so the mask against its known background, black, decides.
    // Background pixels turn white and object pixels keep their exact colour, without blending.
    const QImage masked = ViewEvaluation::overBackground(opaque, black, white, 2);
    EXPECT_EQ(masked.pixel(0, 0), white);
    EXPECT_EQ(masked.pixel(1, 0), qRgb(3, 0, 0));
    EXPECT_EQ(masked.pixel(2, 0), qRgb(90, 80, 70));
    // The mask is compare's: what stays object there is object here.
    const ImageComparison c = ImageCompare::compare(opaque, opaque, black, 2);
    // The same picture on both sides, background and tolerance leave the mask as the thing tested:
    // pixels 1 and 2 are object, pixel 0 is not. If the two masks drifted apart, eval would count
    // pixels as object that had been painted over, or the reverse.
    EXPECT_EQ(c.objectPixels, 2);
    // Over its own background, or with no background known, a picture stays as it is.
    EXPECT_EQ(ViewEvaluation::overBackground(opaque, black, black, 2), opaque);
    // Without a known background an opaque picture offers nothing to tell object from background,
    // so even the nearly black pixel keeps its colour.
    EXPECT_EQ(ViewEvaluation::overBackground(opaque, std::nullopt, white, 2), opaque);
}

} // namespace
