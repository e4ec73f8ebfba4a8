// The traced truth of a light field made by lfkit make, against the light
// field's own camera images and depth.
#include "CaptureDepth.h"
#include "CaptureFrame.h"
#include "GroundTruthSource.h"
#include "ImageCompare.h"
#include "MadeLightFields.h"
#include "QException.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Gives null when the file can't be opened, which the test turns into a stop with ASSERT_TRUE. The
// QFile closes on return, so the LightField must take what it needs in its constructor.
std::unique_ptr<LightField> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    return std::make_unique<LightField>(file);
}
} // namespace

TEST(GroundTruthSource, TracesWhatTheCaptureCamerasSaw) {
    const QString path = fixtures::madeLightField("viewer", "demo.lfs");
    ASSERT_FALSE(path.isEmpty());
    const auto lightField = readFile(path);
    ASSERT_TRUE(lightField);
    const GroundTruthSource truth(path);
    EXPECT_TRUE(truth.record().demo);
    // The light field needs at least 34 cameras for these indices. SCOPED_TRACE adds the camera to
    // each failure message.
    for (uint32_t camera : {0u, 9u, 33u}) {
        SCOPED_TRACE(camera);
        const CaptureFrame frame = CaptureFrames::frame(*lightField, 0, camera);
        // The truth is traced from the frame's own pinhole, so pixel (x, y) means the same ray in
        // both pictures and nothing is resampled.
        const CameraView view = viewOfPinhole(frame.camera);
        const QImage traced = truth.trace(view);
        const ImageComparison c = ImageCompare::compare(traced, frame.color, truth.background());
        EXPECT_GT(c.objectPsnr, 30.0);
        EXPECT_GT(c.silhouette, 0.98);
        // Depth: the range along each ray against the stored fraction (bytes:
        // one step is 2/255 of the chord).
        const std::vector<float> range = truth.traceRange(view);
        int compared = 0, agreeing = 0, silhouette = 0;
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x) {
                const float t = frame.fractionAt(x, y);
                const float r = range[size_t(y * view.width + x)];
                const bool object = t < CaptureFrames::kBackgroundFraction;
                // Counts the pixels where both sides agree, background on background included; a
                // range of 0 or less is a ray that missed.
                silhouette += object == (r > 0.0f);
                if (!object || r <= 0.0f) continue;
                ++compared;
                const double stored = CaptureDepth::rangeOfFraction(
                    t, CaptureDepth::cosineToAxis(x + 0.5, y + 0.5, view.width));
                // An absolute tolerance: on a chord of length 2 one byte step is 2 × 2/255, about
                // 0.016, which stays below 0.02.
                agreeing += std::abs(stored - r) < 0.02;
            }
        EXPECT_GT(compared, 200);
        EXPECT_GT(agreeing, 0.9 * compared); // the rest on depth edges (majority of 2 × 2 rays)
        EXPECT_GT(silhouette, 0.98 * view.width * view.height);
    }
}

TEST(GroundTruthSource, RefusesLightFieldsWithoutARecord) {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.lfs"));
    // Only the light field is copied, under a new name in an empty folder, so the copy is readable
    // but has no record to find. The other path is never created; both must give the same kind of
    // refusal.
    ASSERT_TRUE(QFile::copy(fixtures::madeLightField("viewer", "demo.lfs"), plain));
    const QString missing = dir.filePath(QStringLiteral("missing.lfs"));
    for (const QString& file : {plain, missing}) {
        EXPECT_FALSE(GroundTruthSource::findRecord(file));
        try {
            GroundTruthSource source(file);
            ADD_FAILURE() << "no refusal for " << qPrintable(file);
        } catch (const QException& e) {
            EXPECT_TRUE(e.message().contains(file)) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QStringLiteral("lfkit make")))
                << qPrintable(e.message());
        }
    }
}
