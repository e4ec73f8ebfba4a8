// Writing a light field while it is traced: the file is byte for byte the one
// made in memory and then written, whatever the codes, sets, camera range and
// threads; a device that fails stops the work with the write error; and the
// band-wise DXT compression gives squish's blocks for the whole image.
#include "DemoScene.h"
#include "DxtCompressor.h"
#include "LightFieldMaker.h"
#include "QException.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <squish.h>

#include <random>
#include <string>
#include <vector>

namespace {

const RayTracer& demoTracer() {
    static const RayTracer tracer = [] {
        CaptureModel demo = DemoScene::make();
        demo.fitToRadius(CaptureModel::kDefaultRadius);
        return RayTracer(std::move(demo));
    }();
    return tracer;
}

using CC = LightFieldMaker::ColorCompression;

struct StreamCase {
    const char* name;
    int subdivisions, width, height, samples;
    uint32_t format;
    CC compression;
    bool floatDepth;
    int sets, firstCamera, lastCamera, threads;
};

const StreamCase kStreamCases[] = {
    {"rgb_2x2", 1, 40, 24, 2, 35, CC::None, false, 1, 0, -1, 0},
    {"rgba_float_depth_odd_size", 0, 33, 17, 3, 39, CC::None, true, 1, 0, -1, 3},
    {"dxt1_rows_past_a_band", 1, 30, 37, 1, 35, CC::Dxt1, false, 1, 0, -1, 0},
    {"dxt5_three_sets", 0, 21, 21, 2, 39, CC::Dxt5, false, 3, 0, -1, 2},
    {"partial_range_one_thread", 1, 16, 16, 1, 35, CC::None, false, 2, 5, 20, 1},
};

class StreamedWrite : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedWrite, IsByteForByteTheFileMadeInMemory) {
    const StreamCase& c = GetParam();
    LightFieldMaker::Settings settings;
    settings.subdivisions = c.subdivisions;
    settings.width = c.width;
    settings.height = c.height;
    settings.samples = c.samples;
    settings.format = c.format;
    settings.compression = c.compression;
    settings.floatDepth = c.floatDepth;
    settings.background = {0.1f, 0.2f, 0.3f, 0.5f};
    settings.firstCamera = c.firstCamera;
    settings.lastCamera = c.lastCamera;
    settings.threads = c.threads;
    std::vector<LightFieldMaker::SetSource> sets;
    for (int k = 0; k < c.sets; ++k)
        sets.push_back({&demoTracer(), 40.0 * k});

    LightFieldMaker inMemory(settings);
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    inMemory.make(sets)->write(expected);

    LightFieldMaker streamed(settings);
    QBuffer written;
    written.open(QIODevice::WriteOnly);
    streamed.write(sets, written);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written.data() == expected.data());
    EXPECT_EQ(streamed.statistics().rays, inMemory.statistics().rays);
}

INSTANTIATE_TEST_SUITE_P(Settings, StreamedWrite, ::testing::ValuesIn(kStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Accepts `room` bytes, then fails every write, as a full disk does.
class FillingDevice : public QIODevice {
public:
    explicit FillingDevice(qint64 room) : m_room(room) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override {
        if (size > m_room) return -1;
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

// The device fails in the first set, in the middle, and at the last camera:
// the write error comes out once the threads have stopped (no hang, no crash),
// and a maker used again afterwards works.
TEST(StreamedWriteFailure, AFailingDeviceStopsTheWorkWithTheWriteError) {
    LightFieldMaker::Settings settings;
    settings.subdivisions = 2;
    settings.width = settings.height = 24;
    settings.samples = 1;
    LightFieldMaker maker(settings);
    const std::vector<LightFieldMaker::SetSource> sets = {{&demoTracer(), 0.0},
                                                          {&demoTracer(), 90.0}};
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    maker.write(sets, whole);
    for (const double share : {0.01, 0.5, 0.999}) {
        SCOPED_TRACE(share);
        FillingDevice device(qint64(whole.size() * share));
        try {
            maker.write(sets, device);
            ADD_FAILURE() << "no error";
        } catch (const QException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Write error!"));
        }
    }
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    maker.write(sets, again);
    EXPECT_TRUE(again.data() == whole.data());
}

struct DxtCase {
    const char* name;
    int width, height, flags, bandRows;
};

// An image with runs of one colour (whole blocks and blocks cut by the image's
// edge) and noise, compressed a band at a time, twice over so that the second
// pass takes its uniform blocks from the compressor's memory.
TEST(DxtCompressor, GivesSquishBlocksForTheWholeImage) {
    const DxtCase cases[] = {{"dxt1_edges", 37, 23, squish::kDxt1, 16},
                             {"dxt5_bands_of_4", 30, 18, squish::kDxt5, 4},
                             {"dxt3_one_band", 9, 5, squish::kDxt3, 16}};
    std::mt19937 random(7);
    for (const DxtCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> rgba(size_t(c.width) * c.height * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t* p = &rgba[(size_t(y) * c.width + x) * 4];
                const bool noise = x > c.width / 2 && y > c.height / 3;
                for (int i = 0; i < 4; ++i)
                    p[i] = noise ? uint8_t(random()) : uint8_t(y < 8 ? 40 + 50 * i : 200 - 30 * i);
            }
        std::vector<uint8_t> expected(
            size_t(squish::GetStorageRequirements(c.width, c.height, c.flags)));
        squish::CompressImage(rgba.data(), c.width, c.height, expected.data(), c.flags);
        DxtCompressor compressor(c.width, c.height, c.flags);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint8_t> blocks(expected.size(), 0xAB);
            for (int y0 = 0; y0 < c.height; y0 += c.bandRows)
                compressor.compressRows(&rgba[size_t(y0) * c.width * 4], y0,
                                        std::min(c.height, y0 + c.bandRows), blocks.data());
            EXPECT_TRUE(blocks == expected) << "pass " << pass;
        }
    }
}

} // namespace
