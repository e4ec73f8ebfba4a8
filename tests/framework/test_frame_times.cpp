// The frame rate from drawing times: what the viewer reports as its speed.
#include "FrameTimes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameTimes, RateComesFromDrawingTimeOfTheRecentFrames) {
    struct Case {
        const char* what;
        std::vector<double> times;
        double last, fps;
    };
    const Case cases[] = {
        {"no frame yet", {}, 0.0, 0.0},
        {"one frame", {20.0}, 20.0, 50.0},
        {"the mean, not the last", {10.0, 30.0}, 30.0, 50.0},
        // Only the last kWindow frames count: 8 slow frames are pushed out.
        {"older frames drop out",
         [] {
             std::vector<double> t(8, 500.0);
             t.insert(t.end(), FrameTimes::kWindow, 4.0);
             return t;
         }(),
         4.0, 250.0},
        {"a frame faster than the clock", {0.0}, 0.0, 1e6},
        {"a negative time counts as none", {-5.0, 10.0}, 10.0, 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameTimes times;
        for (double t : c.times)
            times.add(t);
        EXPECT_EQ(times.empty(), c.times.empty());
        EXPECT_DOUBLE_EQ(times.lastMilliseconds(), c.last);
        EXPECT_NEAR(times.framesPerSecond(), c.fps, 1e-9 * c.fps);
        times.clear();
        EXPECT_TRUE(times.empty());
        EXPECT_EQ(times.framesPerSecond(), 0.0);
    }
}

} // namespace
