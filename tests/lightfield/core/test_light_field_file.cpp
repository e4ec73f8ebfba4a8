// Reading and writing light field files: the layout, the checks on what a file
// claims, versions, and byte-exact round trips.
#include "ExceptionMessage.h"
#include "LightFieldFixtures.h"
#include "QException.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <string>

namespace {

using fixtures::SetSpec;

// Little-endian file bytes written field by field, independent of the writer.
class FileBytes {
public:
    // The cast keeps the bit pattern, so 0xFF stays 0xFF whether char is signed or not. Like the
    // other appenders it returns the object, so a file reads as one chain in layout order.
    FileBytes& u8(uint8_t v) {
        bytes.append(char(v));
        return *this;
    }
    FileBytes& u16(uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        bytes.append(b, 2);
        return *this;
    }
    FileBytes& u32(uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        bytes.append(b, 4);
        return *this;
    }
    FileBytes& f32(float v) {
        // The float's bits are copied unchanged into an integer, and u32 then fixes the byte
        // order.
        quint32 w;
        std::memcpy(&w, &v, 4);
        return u32(w);
    }
    FileBytes& raw(std::initializer_list<uint8_t> v) {
        for (uint8_t b : v)
            u8(b);
        return *this;
    }
    // Version, type 1, N identity-ish cameras, one level with one triangle.
    FileBytes& header(uint8_t major, uint8_t minor, uint32_t cameras) {
        // The triangle written below names cameras 0, 1 and 2 whatever the count. With fewer than
        // three cameras it refers to unknown ones, which does not stop the file from being read.
        u8(major).u8(minor).u8(1).u32(cameras);
        // The values count up across the matrices, so element k of camera c is 16c + k and a
        // camera read from the wrong offset shows at once.
        for (uint32_t i = 0; i < cameras * 16; ++i)
            f32(float(i));
        return u8(1).u32(3).u32(0).u32(1).u32(2);
    }
    FileBytes& background() { return f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f); }
    QByteArray bytes;
};

// Collects Qt's messages for as long as it lives and puts the earlier handler back when destroyed.
// Meanwhile the messages are stored here and not passed on. The list is shared by all instances,
// so a second catcher would empty the first one's list.
struct WarningCatcher {
    WarningCatcher() {
        messages().clear();
        previous = qInstallMessageHandler(handler);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    static QStringList& messages() {
        // Qt takes a plain function as its handler, with no pointer to an object, so the list has
        // to be static.
        static QStringList m;
        return m;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) {
        messages() << text;
    }
    QtMessageHandler previous;
};

// Turns both outcomes into one string: the exception's message, or "no error" when the read
// succeeds. Tests can then compare success and failure in the same way.
QString readError(const QByteArray& bytes) {
    return failureMessage([&] { fixtures::readBytes(bytes); }).value_or(QStringLiteral("no error"));
}

// Each camera's images as the streaming read handed them over, by set.
struct StreamedImages {
    std::vector<std::vector<QByteArray>> color, depth;
};

// Reads with the streaming sink, copying what it is handed; `byPlace`: with
// the places of the cameras' images instead, copying the bytes found there.
std::unique_ptr<LightField> readStreamed(const QByteArray& bytes, StreamedImages* out,
                                         bool byPlace = false) {
    // QBuffer needs a non-const array. The by-place callback also cuts its images out of this
    // copy, which therefore has to live until the read is over.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LightField::ReadOptions options;
    // Opens an entry for the set, to which the camera callbacks append through back(). It has to
    // run before the set's first camera, and the number of entries afterwards tells how many sets
    // were started.
    options.setStarted = [out](LightFieldImageSet&) {
        out->color.emplace_back();
        out->depth.emplace_back();
    };
    if (byPlace)
        options.cameraPlaced = [out, &copy](LightFieldImageSet& set, uint32_t camera,
                                            int64_t colorAt, int64_t depthAt) {
            uint64_t colorBytes = 0, depthBytes = 0;
            set.computeImageSizes(&colorBytes, &depthBytes);
            // The camera's index must equal the number of images already received, so cameras have
            // to arrive in order from 0 with none skipped or repeated.
            EXPECT_EQ(camera, out->color.back().size());
            out->color.back().push_back(copy.mid(colorAt, qsizetype(colorBytes)));
            // A negative place means the set has no depth plane. An empty array is stored for it,
            // so that color and depth stay parallel by camera.
            out->depth.back().push_back(depthAt < 0 ? QByteArray()
                                                    : copy.mid(depthAt, qsizetype(depthBytes)));
        };
    else
        options.cameraRead = [out](LightFieldImageSet& set, uint32_t camera, const uint8_t* color,
                                   const uint8_t* depth) {
            uint64_t colorBytes = 0, depthBytes = 0;
            set.computeImageSizes(&colorBytes, &depthBytes);
            EXPECT_EQ(camera, out->color.back().size());
            // Builds the array from pointer and length, which copies the bytes, so nothing here
            // depends on how long the reader keeps its buffer.
            out->color.back().emplace_back(reinterpret_cast<const char*>(color),
                                           qsizetype(colorBytes));
            out->depth.back().emplace_back(
                depth ? QByteArray(reinterpret_cast<const char*>(depth), qsizetype(depthBytes))
                      : QByteArray());
        };
    // The callbacks have to run inside this constructor, because the buffer, the copied bytes and
    // the options are gone once the function returns.
    return std::make_unique<LightField>(buffer, options);
}

// The streaming counterpart of readError, using the cameraRead sink. What was handed over before a
// failure is dropped, since the message alone is compared.
QString streamedReadError(const QByteArray& bytes) {
    StreamedImages images;
    return failureMessage([&] { readStreamed(bytes, &images); })
        .value_or(QStringLiteral("no error"));
}

TEST(LightFieldFileTest, ColourAndDepthInterleaveCameraByCamera) {
    FileBytes f;
    f.header(1, 0, 2);
    f.u32(1);                            // one image set
    // 35 is 32 + 3, and the 0x20 bit announces the depth header that follows. Each camera then
    // takes three colour bytes and one depth byte, so two cameras account for the eight bytes
    // below.
    f.u8(35).u32(1).u32(1).u16(1).u8(2); // RGB 1 × 1 bytes
    f.u32(1).u32(1).u16(1).u8(2);        // depth plane 1 × 1 bytes
    f.raw({1, 2, 3, 4, 5, 6, 7, 8});     // camera 0 colour, depth, camera 1 colour, depth
    f.background();
    auto lf = fixtures::readBytes(f.bytes);
    ASSERT_EQ(lf->imageSets.size(), 1);
    const LightFieldImageSet& set = *lf->imageSets[0];
    EXPECT_EQ(set.imageCount, 2u);
    ASSERT_EQ(set.depthImages.size(), 2u);
    EXPECT_EQ(std::vector<int>(set.images[0].get(), set.images[0].get() + 3),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(set.depthImages[0][0], 4);
    EXPECT_EQ(std::vector<int>(set.images[1].get(), set.images[1].get() + 3),
              (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(set.depthImages[1][0], 8);
    // Camera 1 starts at the seventeenth matrix value, which header() wrote as 16.
    EXPECT_EQ(lf->parameterization.cameras[1][0], 16.0f);
    EXPECT_EQ(lf->backgroundColor[3], 0.4f);
}

TEST(LightFieldFileTest, NegativeSetCountReadsNoSetsThenTheBackground) {
    FileBytes f;
    // The count is stored as 0xFFFFFFFD and has to be taken as signed. Taken as unsigned it would
    // claim over four billion sets, and the background would be parsed as a set header.
    f.header(1, 0, 3).u32(uint32_t(-3)).background();
    auto lf = fixtures::readBytes(f.bytes);
    EXPECT_TRUE(lf->imageSets.isEmpty());
    EXPECT_FLOAT_EQ(lf->backgroundColor[0], 0.1f);
    EXPECT_FLOAT_EQ(lf->backgroundColor[2], 0.3f);
}

TEST(LightFieldFileTest, NewerVersionsWarnAndStillRead) {
    // The major number decides before the minor one: 0.9 is older than 1.0 and stays silent
    // although its minor number is higher.
    const struct {
        uint8_t major, minor;
        bool warns;
    } cases[] = {{1, 0, false}, {1, 1, true}, {2, 0, true}, {0, 9, false}};
    for (const auto& c : cases) {
        FileBytes f;
        f.header(c.major, c.minor, 3).u32(0).background();
        // Created anew in each round, which empties the list, so a warning from the previous
        // version cannot count for this one.
        WarningCatcher catcher;
        auto lf = fixtures::readBytes(f.bytes);
        const bool warned = WarningCatcher::messages().contains(QStringLiteral(
            "WARNING: version of light field data is higher thatn version of this converter!"));
        EXPECT_EQ(warned, c.warns) << int(c.major) << "." << int(c.minor);
        EXPECT_EQ(lf->versionMajor, c.major);
        EXPECT_EQ(lf->parameterization.cameraCount, 3u);
    }
}

TEST(LightFieldFileTest, TruncatedFilesFailWithReadError) {
    auto lf = fixtures::makeLightField(3, {{35, 4, 4, 1, 2, 4, 4, 1, 16}, {7, 5, 5, 1287, 1}});
    const QByteArray whole = fixtures::bytesOf(*lf);
    // Cut inside the version, the camera matrices, a level, a set header, image data, the
    // background.
    const qsizetype size = whole.size();
    // Three bytes of version and type, four of camera count and three matrices of 64 bytes make
    // 199. Two more bytes take in the level count and the first byte of the index count. Cutting
    // one byte from the end leaves the 16-byte background incomplete.
    for (qsizetype cut : {qsizetype(1), qsizetype(10), qsizetype(3 + 4 + 3 * 64 + 2), size / 2,
                          size - 100, size - 1}) {
        EXPECT_EQ(readError(whole.left(cut)), QStringLiteral("Read error!"))
            << "cut at " << cut << " of " << whole.size();
        EXPECT_EQ(streamedReadError(whole.left(cut)), QStringLiteral("Read error!"))
            << "streamed, cut at " << cut << " of " << whole.size();
    }
    EXPECT_EQ(readError(QByteArray()), QStringLiteral("Read error!"));
}

// Compares the streaming read in both its modes with the ordinary read of the same bytes, which
// serves as the reference.
TEST(LightFieldFileTest, StreamedReadHandsOverTheRecordsBytes) {
    // Bytes with a float depth plane, blocks with no depth, and luminance
    // alpha with a block-compressed depth plane.
    auto lf = fixtures::makeLightField(
        3, {{35, 4, 4, 1, 2, 4, 4, 1, 16}, {7, 8, 4, 1287, 1}, {37, 4, 4, 517, 1, 8, 4, 257, 1}});
    const QByteArray bytes = fixtures::bytesOf(*lf);
    for (const bool byPlace : {false, true}) {
        SCOPED_TRACE(byPlace ? "by place" : "by sink");
        StreamedImages got;
        const auto streamed = readStreamed(bytes, &got, byPlace);
        const auto records = fixtures::readBytes(bytes);
        ASSERT_EQ(got.color.size(), 3u);
        ASSERT_EQ(streamed->imageSets.size(), 3);
        // The background lies behind the last image, so a match shows that the streaming read also
        // ended up at the right offset.
        EXPECT_EQ(streamed->backgroundColor, records->backgroundColor);
        for (int s = 0; s < 3; ++s) {
            const LightFieldImageSet& record = *records->imageSets[s];
            const LightFieldImageSet& set = *streamed->imageSets[s];
            uint64_t colorBytes = 0, depthBytes = 0;
            record.computeImageSizes(&colorBytes, &depthBytes);
            EXPECT_EQ(set.format, record.format);
            EXPECT_EQ(set.depthDataType, record.depthDataType);
            ASSERT_EQ(got.color[s].size(), record.imageCount) << "set " << s;
            // No pixel arrays are kept: the entries are released ones.
            ASSERT_EQ(set.images.size(), record.imageCount);
            for (uint32_t i = 0; i < record.imageCount; ++i) {
                // The list keeps one entry per camera, but each is null because the pixels went to
                // the callback.
                EXPECT_EQ(set.images[i], nullptr);
                EXPECT_EQ(got.color[s][i],
                          QByteArray(reinterpret_cast<const char*>(record.images[i].get()),
                                     qsizetype(colorBytes)))
                    << "set " << s << " camera " << i;
                // A set without a depth plane is expected as an empty array, which is what
                // readStreamed stores for it.
                const QByteArray depth =
                    record.hasDepthPlane()
                        ? QByteArray(reinterpret_cast<const char*>(record.depthImages[i].get()),
                                     qsizetype(depthBytes))
                        : QByteArray();
                EXPECT_EQ(got.depth[s][i], depth) << "set " << s << " camera " << i;
            }
        }
    }
}

TEST(LightFieldFileTest, StreamedReadChecksTheWholeSetBeforeHandingOverAny) {
    auto lf = fixtures::makeLightField(3, {{3, 4, 4, 1, 2}, {35, 4, 4, 1, 2, 4, 4, 1, 16}});
    const QByteArray whole = fixtures::bytesOf(*lf);
    // Cut in the last camera of the second set: the first set is handed over
    // whole, the second not at all.
    for (const bool byPlace : {false, true}) {
        SCOPED_TRACE(byPlace ? "by place" : "by sink");
        StreamedImages got;
        // The 40 missing bytes are the 16 of the background and the last 24 of the last camera.
        // Cameras 0 and 1 of the second set are complete in the file, yet they must not be handed
        // over either.
        EXPECT_EQ(
            failureMessage([&] { readStreamed(whole.left(whole.size() - 40), &got, byPlace); }),
            QStringLiteral("Read error!"));
        // A single entry means setStarted was not called for the second set, so its size was
        // checked before that callback.
        ASSERT_EQ(got.color.size(), 1u);
        EXPECT_EQ(got.color[0].size(), 3u);
    }
}

TEST(LightFieldFileTest, ClaimsBeyondTheFileFailAtOnce) {
    // Each claim would need gigabytes; the reader must refuse it before allocating.
    FileBytes cameras;
    // 2^31 cameras of 64 bytes make 2^37 bytes, a product that wraps to 0 in 32 bits, so the claim
    // has to be computed in a wider type.
    cameras.u8(1).u8(0).u8(1).u32(0x80000000u).raw({0, 0, 0, 0});
    FileBytes indices;
    // Nearly 2^32 indices of four bytes claim about 16 GiB, and the file ends right after the
    // count.
    indices.u8(1).u8(0).u8(1).u32(0).u8(1).u32(0xFFFFFFF0u);
    FileBytes image;
    image.header(1, 0, 3).u32(1).u8(7).u32(60000).u32(60000).u16(1).u8(16);
    FileBytes manySets;
    // The first set alone already fails: 2 × 2 RGB pixels need 12 bytes and three are there. The
    // huge set count must not lead to an allocation before that is noticed.
    manySets.header(1, 0, 1).u32(0x7FFFFFFF).u8(3).u32(2).u32(2).u16(1).u8(2).raw({1, 2, 3});
    for (const QByteArray& bytes : {cameras.bytes, indices.bytes, image.bytes, manySets.bytes}) {
        EXPECT_EQ(readError(bytes), QStringLiteral("Read error!"));
        EXPECT_EQ(streamedReadError(bytes), QStringLiteral("Read error!"));
    }
}

// Images of no bytes cost the file nothing but the reader an entry per camera
// and set (pixel array, texture name): every such record must be paid for by a
// byte of the file, while files whose empty sets fit stay readable.
TEST(LightFieldFileTest, EmptyImagesCannotOutnumberTheFile) {
    // `sets` sets of 0 × 0 luminance images (and 0 × 0 depth planes) on `cameras` cameras.
    const auto emptySets = [](uint32_t cameras, uint32_t sets, uint8_t format) {
        // A file without depth planes has 44 + 64 · cameras + 12 · sets bytes. With 64 cameras, 79
        // sets give 5056 records in 5088 bytes and are read, while 80 sets give 5120 records in
        // 5100 bytes and are refused.
        FileBytes f;
        f.header(1, 0, cameras).u32(sets);
        for (uint32_t s = 0; s < sets; ++s) {
            f.u8(format).u32(0).u32(0).u16(1).u8(2);
            // The depth header has no format byte of its own, so it adds 11 bytes per set where
            // the colour header takes 12.
            if (format & 0x20) f.u32(0).u32(0).u16(1).u8(2);
        }
        return f.background().bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        bool reads;
    } cases[] = {
        {"one empty set on many cameras", emptySets(2000, 1, 1), true},
        {"a few empty sets", emptySets(500, 8, 1), true},
        {"as many empty records as the file has bytes", emptySets(64, 79, 1), true},
        {"one set more", emptySets(64, 80, 1), false},
        {"many cameras by many sets (76 KB)", emptySets(600, 3000, 1), false},
        {"with empty depth planes", emptySets(300, 3000, 33), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = readError(c.bytes);
        EXPECT_EQ(error, c.reads ? QStringLiteral("no error") : QStringLiteral("Read error!"));
    }
}

TEST(LightFieldFileTest, BadCodesAreRefusedWithTheirMessage) {
    FileBytes f;
    // The file stops after the set header. Getting the message about the codes instead of "Read
    // error!" shows that the codes are checked before the missing image bytes are.
    f.header(1, 0, 1).u32(1).u8(5).u32(4).u32(4).u16(257).u8(1);
    EXPECT_EQ(readError(f.bytes),
              QStringLiteral("unsuitable texture compression for LUMINANCE_ALPHA data!"));
}

TEST(LightFieldFileTest, RoundTripsByteForByte) {
    // Colour and depth planes may differ in size, as in the set of format 33 with 4 × 4 and 3 × 3
    // images. The 7 × 7 images under block compression do not fill whole blocks, and the last
    // entry has no pixels at all.
    const SetSpec specs[] = {
        {1, 3, 5, 1, 2},
        {3, 5, 3, 1, 16},
        {5, 2, 2, 1, 17},
        {7, 4, 4, 1, 2},
        {17, 3, 3, 1, 2},
        {19, 2, 2, 1, 16},
        {33, 4, 4, 257, 1, 3, 3, 1, 2},
        {35, 5, 5, 259, 1, 5, 5, 1, 16},
        {37, 8, 4, 517, 1, 2, 2, 265, 1},
        {39, 7, 7, 1287, 1, 4, 4, 1, 17},
        {7, 4, 8, 775, 1},
        {7, 4, 4, 263, 1},
        {5, 4, 4, 525, 1},
        {1, 0, 0, 1, 2},
    };
    for (const SetSpec& s : specs) {
        // Each kind of set goes alone first, so that a failure names its format and compression.
        auto lf = fixtures::makeLightField(4, {s});
        const QByteArray first = fixtures::bytesOf(*lf);
        auto read = fixtures::readBytes(first);
        EXPECT_EQ(fixtures::bytesOf(*read), first)
            << "format " << s.format << " compression " << s.compression;
    }
    // Three different sets in one file, two of them with depth planes: each has to begin exactly
    // where the one before it ended.
    auto several = fixtures::makeLightField(5, {specs[1], specs[7], specs[9]});
    const QByteArray bytes = fixtures::bytesOf(*several);
    EXPECT_EQ(fixtures::bytesOf(*fixtures::readBytes(bytes)), bytes);
}

TEST(LightFieldFileTest, ReleasedImagesCannotBeWritten) {
    auto lf = fixtures::makeLightField(2, {{3, 2, 2, 1, 2}});
    // Camera 0 keeps its pixels, so the writer has to notice a released image behind an intact
    // one.
    lf->imageSets[0]->images[1].reset();
    EXPECT_THROW(fixtures::bytesOf(*lf), QException);
}

TEST(LightFieldFileTest, TrianglesWithUnknownCamerasAreSetAside) {
    FileBytes f;
    f.u8(1).u8(0).u8(1).u32(3);
    for (int i = 0; i < 48; ++i)
        f.f32(0);
    // The ten indices form the triangles (0, 1, 2), (2, 3, 0) and (1, 2, 0) with a 1 left over.
    // Three cameras end at index 2, so the middle triangle is not valid.
    f.u8(1).u32(10); // three triangles and a stray index
    for (int32_t index : {0, 1, 2, 2, 3, 0, 1, 2, 0, 1})
        f.u32(uint32_t(index));
    f.u32(0).background();
    auto lf = fixtures::readBytes(f.bytes);
    const LightFieldLOD& lod = *lf->parameterization.lods[0];
    EXPECT_EQ(lod.indexCount, 10u);
    EXPECT_EQ(lod.indices[4], 3) << "indices keep their stored values";
    // The entries are triangle numbers and not positions in the index list: triangle 2 starts at
    // index 6.
    EXPECT_EQ(lod.validTriangles, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(fixtures::bytesOf(*lf), f.bytes) << "and round-trip";
}

TEST(LightFieldFileTest, ReportsProgressUpToTheFileSize) {
    auto lf = fixtures::makeLightField(8, {{3, 256, 256, 1, 2}});
    QByteArray bytes = fixtures::bytesOf(*lf);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    int64_t last = 0, total = 0;
    int calls = 0;
    LightField::ReadOptions options;
    options.progress = [&](int64_t done, int64_t all) {
        // Progress may repeat a value but must not go back.
        EXPECT_GE(done, last);
        last = done;
        total = all;
        ++calls;
    };
    LightField read(buffer, options);
    EXPECT_GE(calls, 1);
    // The last report has to reach the full size, so a progress display ends complete.
    EXPECT_EQ(last, bytes.size());
    EXPECT_EQ(total, bytes.size());
}

} // namespace
