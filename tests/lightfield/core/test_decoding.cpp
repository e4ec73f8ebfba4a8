// Decoding stored images to 8-bit pictures, and the checks of validateLightField.
#include "DecodedImage.h"
#include "ExceptionMessage.h"
#include "ImageDecoding.h"
#include "ImageEncoding.h"
#include "LightField.h"
#include "LightFieldFixtures.h"
#include "LightFieldValidation.h"
#include "QException.h"

#include <squish.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

// --- decoding -------------------------------------------------------------

// A smooth pattern, different in every channel, that stays below 255 (a wrap
// would be an edge that block compression blurs).
std::vector<uint8_t> pattern(uint32_t width, uint32_t height, int channels) {
    // Rows run from y = 0 with the channels interleaved, the order the comparison reads back. The
    // largest value the 7 × 6 decoding test makes is 40 + 48 + 30 + 90 = 208, in the last texel's
    // fourth channel, so the narrowing to a byte loses nothing.
    std::vector<uint8_t> p(size_t(width) * height * channels);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p[(size_t(y) * width + x) * channels + c] = uint8_t(40 + 8 * x + 6 * y + 30 * c);
    return p;
}

// Stands in for an encoder where the bytes are stored as they are; the two sizes go unused and are
// there so that the signature fits DecodeCase::store.
std::vector<uint8_t> asBytes(const std::vector<uint8_t>& bytes, uint32_t, uint32_t) {
    return bytes;
}

// Stores each byte as a fraction of 255 in T. Decoding must round to the nearest byte to get it
// back with tolerance 0, since a fraction such as 40 / 255 has no exact binary form and truncating
// could give 39.
template <typename T>
std::vector<uint8_t> asStored(const std::vector<uint8_t>& bytes, uint32_t, uint32_t) {
    std::vector<uint8_t> out(bytes.size() * sizeof(T));
    for (size_t i = 0; i < bytes.size(); ++i) {
        const T v = T(bytes[i]) / T(255);
        // Copied bytewise because the output is a byte buffer, which is not to be written through
        // a T pointer.
        std::memcpy(out.data() + i * sizeof(T), &v, sizeof(T));
    }
    return out;
}

using BlockEncoder = std::vector<uint8_t> (*)(const uint8_t* pixels, uint32_t w, uint32_t h);
// The encoder is a template argument rather than a captured value, so each instantiation is an
// ordinary function whose address fits the plain function pointer in DecodeCase.
template <BlockEncoder encode>
std::vector<uint8_t> asBlocks(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h) {
    return encode(pixels.data(), w, h);
}

// Wraps squish in the store signature. CompressImage takes four bytes per pixel, so this serves
// RGBA cases only, and the buffer must be sized first: 7 × 6 pixels round up to 2 × 2 blocks of 16
// bytes, 64 in all.
std::vector<uint8_t> squishDxt3(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
    std::vector<uint8_t> blocks(
        size_t(squish::GetStorageRequirements(int(w), int(h), squish::kDxt3)));
    squish::CompressImage(rgba.data(), int(w), int(h), blocks.data(), squish::kDxt3);
    return blocks;
}

// The channels of one pixel of a decoded picture, in the stored layout's order.
std::vector<int> channelsAt(const QImage& image, int x, int y, int channels) {
    // Each row is found through constScanLine because QImage may pad rows: seven RGB pixels take
    // 21 bytes, which 4-byte alignment stretches to 24.
    const uchar* line = image.constScanLine(y);
    // Two-channel pictures come back as 32-bit pixels with luminance repeated in red, green and
    // blue. Once those are checked to agree, red alone stands for luminance, giving two values to
    // compare with the stored two.
    if (channels == 2) {
        const QRgb p = reinterpret_cast<const QRgb*>(line)[x];
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "luminance shown as grey";
        return {qRed(p), qAlpha(p)};
    }
    std::vector<int> v;
    for (int c = 0; c < channels; ++c)
        v.push_back(line[x * channels + c]);
    return v;
}

// One stored form of the pattern: store makes the bytes from the pixels, and channels, compression
// and dataType tell the decoder how to read them. The codes must describe what store really
// produces, or the case tests a mismatch instead of a round trip.
struct DecodeCase {
    const char* name;
    int channels;
    uint32_t compression, dataType;
    int tolerance; // largest difference per channel
    std::vector<uint8_t> (*store)(const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h);
};

// Uncompressed rows use compression 1 and must come back exactly, while block-compressed rows use
// data type 1 and are lossy, hence their tolerances. These stay below the 30 between neighbouring
// channels of the pattern, so swapped channels would still fail.
const DecodeCase kDecodeCases[] = {
    {"bytes RGB", 3, 1, 2, 0, asBytes},
    {"bytes luminance-alpha", 2, 1, 2, 0, asBytes},
    {"float RGBA", 4, 1, 16, 0, asStored<float>},
    {"double luminance", 1, 1, 17, 0, asStored<double>},
    {"DXT1 RGB", 3, 259, 1, 10, asBlocks<ImageEncoding::encodeDxt1>},
    {"DXT5 RGBA", 4, 1287, 1, 10, asBlocks<ImageEncoding::encodeDxt5>},
    {"DXT3 RGBA", 4, 775, 1, 10, squishDxt3},
    {"LATC1", 1, 257, 1, 4, asBlocks<ImageEncoding::encodeLatc1>},
    {"LATC2", 2, 517, 1, 4, asBlocks<ImageEncoding::encodeLatc2>},
};

// 7 × 6 leaves partial blocks at the right and bottom edges.
TEST(ImageDecodingTest, DecodesWhatWasStoredRowZeroFirst) {
    const uint32_t w = 7, h = 6;
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pixels = pattern(w, h, c.channels);
        const std::vector<uint8_t> stored = c.store(pixels, w, h);
        const QImage image = ImageDecoding::decodeImage(stored.data(), stored.size(), c.channels,
                                                        c.compression, w, h, c.dataType);
        // The sizes are asserted, not just expected, because the loops below read pixels up to w
        // and h and would run past a smaller picture.
        ASSERT_EQ(image.width(), int(w));
        ASSERT_EQ(image.height(), int(h));
        int worst = 0;
        // Both sides use the same y, which is what pins row zero first: in a flipped picture the
        // first and last rows would differ by 6 · 5 = 30, beyond every tolerance in the table.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const std::vector<int> got = channelsAt(image, int(x), int(y), c.channels);
                for (int ch = 0; ch < c.channels; ++ch)
                    worst =
                        std::max(worst, std::abs(got[ch] - pixels[(y * w + x) * c.channels + ch]));
            }
        EXPECT_LE(worst, c.tolerance);
    }
}

// LATC blocks made by hand, so the bit layout and both palette modes are pinned
// down without relying on an encoder; signed values −1 … 1 map to 0 … 255.
TEST(ImageDecodingTest, LatcBlocksByHand) {
    // Index t of texel t (t mod 8), packed 3 bits each, little-endian.
    uint64_t bits = 0;
    // Sixteen indices of 3 bits fill 48 bits, the six bytes that follow the two endpoints in a
    // block. Texel 8 starts again at index 0, so every palette entry is used twice.
    for (int t = 0; t < 16; ++t)
        bits |= uint64_t(t % 8) << (3 * t);
    // Builds one 8-byte block: the endpoints, then the index bits from the lowest byte up. Texels
    // 0, 1 and 2 put 0, 8 and 128 into the first index byte, making 136.
    auto block = [&](uint8_t a0, uint8_t a1) {
        std::vector<uint8_t> b{a0, a1};
        for (int k = 0; k < 6; ++k)
            b.push_back(uint8_t(bits >> (8 * k)));
        return b;
    };
    // The palette is listed by index, entries 0 and 1 being the endpoints themselves. Which mode
    // applies follows from their order: a0 > a1 gives six values in between, otherwise four in
    // between plus the two extremes.
    struct Case {
        const char* name;
        uint32_t compression;
        uint8_t a0, a1;
        int palette[8];
    };
    // With 210 and 70 the step is 140 / 7 = 20, so index 2 is 190; with 50 and 100 it is 50 / 5 =
    // 10, so index 2 is 60. The signed rows also need the endpoints compared as signed: −128
    // against 127 must choose the 6-value mode, although its byte, 128, is the larger.
    const Case cases[] = {
        {"8 values", 257, 210, 70, {210, 70, 190, 170, 150, 130, 110, 90}},
        {"6 values + 0, 255", 257, 50, 100, {50, 100, 60, 70, 80, 90, 0, 255}},
        // Signed: v / 127 in −1 … 1 (−128 as −127), interpolated, then (p + 1) · 127.5
        // rounded: 127 → 255, −127 → 0, 5/7 → 218.57 → 219, 0 → 127.5 → 128.
        {"signed 8 values", 265, 127, uint8_t(-127), {255, 0, 219, 182, 146, 109, 73, 36}},
        {"signed 6 values", 265, 0, 127, {128, 255, 153, 179, 204, 230, 0, 255}},
        {"signed -128 reads as -127", 265, uint8_t(-128), 127, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> b = block(c.a0, c.a1);
        // The picture is exactly one block, so texel t of the block is also byte t of the output.
        const std::vector<uint8_t> got =
            ImageDecoding::decodePixels(b.data(), b.size(), 1, c.compression, 4, 4, 1);
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(got[t], c.palette[t % 8]) << "texel " << t;
    }
    // LATC2: the first block is luminance, the second alpha.
    std::vector<uint8_t> two = block(210, 70), alpha = block(50, 100);
    two.insert(two.end(), alpha.begin(), alpha.end());
    // Code 525 is the signed form, so the byte 210 reads as −46 here. That does not touch the
    // expected values: index 1 is the second endpoint in either mode, 70 for luminance and 100 for
    // alpha.
    const QImage la = ImageDecoding::decodeImage(two.data(), two.size(), 2, 525, 4, 4, 1);
    const QRgb p = la.pixel(1, 0); // texel 1: index 1 of both blocks
    EXPECT_EQ(qRed(p), 198);       // (70 / 127 + 1) · 127.5 = 197.76
    EXPECT_EQ(qAlpha(p), 228);     // (100 / 127 + 1) · 127.5 = 227.90
}

// Covers values below, inside and above the range, and NaN. 0.5 scales to 127.5 and must round up
// to 128. NaN must become 0 by an explicit rule, since converting it to an integer is undefined in
// C++.
TEST(ImageDecodingTest, FloatsAreClampedToTheByteRange) {
    const float values[] = {-0.5f, 0.0f, 0.5f, 1.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()};
    const std::vector<uint8_t> got = ImageDecoding::decodePixels(
        reinterpret_cast<const uint8_t*>(values), sizeof values, 1, 1, 6, 1, 16);
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 128, 255, 255, 0}));
}

// Each case must give its own message, so the order of the checks matters too: the huge image is
// also short of data, yet has to be refused for its size. In the short case 2 × 2 RGB needs 12
// bytes and gets 11.
TEST(ImageDecodingTest, RefusalsAreMessagesNotCrashes) {
    const uint8_t some[64] = {};
    struct Case {
        const char* name;
        const uint8_t* data;
        uint64_t bytes;
        int channels;
        uint32_t compression, width, height, dataType;
        const char* message;
    };
    const Case cases[] = {
        {"released", nullptr, 0, 3, 1, 2, 2, 2, "image data has been released!"},
        {"short", some, 11, 3, 1, 2, 2, 2, "image data is shorter than its size!"},
        {"empty", some, 0, 3, 259, 0, 0, 1, "image is empty!"},
        // Refused from the size alone: the 64 bytes given are never read.
        {"huge", some, 64, 4, 1287, 60000, 60000, 1, "image too large to decode!"},
        {"code of another layout", some, 64, 4, 259, 4, 4, 1,
         "unsuitable texture compression for RGBA data!"},
        {"unknown data type", some, 64, 1, 1, 4, 4, 3, "unknown data type!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that throws nothing yields an empty string here, which matches none of the
        // expected messages, so a missing refusal fails as a wrong one does.
        const QString message =
            failureMessage([&] {
                ImageDecoding::decodePixels(c.data, c.bytes, c.channels, c.compression, c.width,
                                            c.height, c.dataType);
            }).value_or(QString());
        EXPECT_EQ(message.toStdString(), c.message);
    }
}

TEST(ImageDecodingTest, ImageSetsGiveColourAndDepthByCamera) {
    LightFieldImageSet set; // 2 × 2 RGB bytes, a 3 × 1 float depth plane
    set.imageCount = 2;
    fixtures::describeSet(set, {35, 2, 2, 1, 2, 3, 1, 1, 16});
    for (uint8_t camera = 0; camera < 2; ++camera) {
        // Both buffers take 12 bytes: 2 × 2 pixels of 3 channels, and below 3 × 1 floats of 4
        // bytes. A change to the described sizes has to change these as well.
        set.images.emplace_back(new uint8_t[12]);
        for (int b = 0; b < 12; ++b)
            set.images.back()[b] = uint8_t(100 * camera + b);
        // Only the middle value depends on the camera, so reading the wrong plane shows: camera 1
        // gives 0.5, decoded as 128, where camera 0 would give 0.
        const float depth[3] = {0.0f, 0.5f * camera, 1.0f};
        set.depthImages.emplace_back(new uint8_t[12]);
        std::memcpy(set.depthImages.back().get(), depth, 12);
    }
    const QImage colour = ImageDecoding::decodeColorImage(set, 1);
    EXPECT_EQ(colour.format(), QImage::Format_RGB888);
    // Pixel (1, 1) is the fourth of the image, bytes 9 to 11, and camera 1 adds 100 to each.
    EXPECT_EQ(colour.pixel(1, 1), qRgb(109, 110, 111));
    const QImage depth = ImageDecoding::decodeDepthPlane(set, 1);
    EXPECT_EQ(depth.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(depth.size(), QSize(3, 1));
    EXPECT_EQ(depth.constScanLine(0)[1], 128);
    // Two images make 2 the first index out of range.
    EXPECT_THROW(ImageDecoding::decodeColorImage(set, 2), QException);
    // Format 3 is RGB without a depth plane. The depth buffers are still filled, so the refusal
    // has to come from the format and not from missing data.
    set.format = 3;
    EXPECT_THROW(ImageDecoding::decodeDepthPlane(set, 0), QException);
}

// --- validation -----------------------------------------------------------

// Six cameras on the axes (+x, −x, +y, −y, +z, −z) and the octahedron's eight
// outward-wound triangles as one level.
std::unique_ptr<LightField> octahedron() {
    auto lf = std::make_unique<LightField>();
    auto& p = lf->parameterization;
    p.type = 1;
    p.cameraCount = 6;
    // The push order fixes the indices: axis · 2, plus 1 for the negative side. The triangles
    // below and the damage done in the tests rely on it.
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            double v[3] = {0, 0, 0};
            v[axis] = sign;
            p.cameras.push_back(fixtures::cameraMatrixAt(CVector(v[0], v[1], v[2])));
        }
    auto lod = std::make_unique<LightFieldLOD>();
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            for (int sz : {1, -1}) {
                const int x = sx > 0 ? 0 : 1, y = sy > 0 ? 2 : 3, z = sz > 0 ? 4 : 5;
                // Mirroring an axis reverses the winding, so an octant with an odd number of
                // negative signs swaps its last two corners. Octant (+, +, +) gives 0, 2, 4 with
                // normal (1, 1, 1), outward; (+, +, −) gives 0, 5, 2.
                if (sx * sy * sz > 0)
                    lod->indices.insert(lod->indices.end(), {x, y, z});
                else
                    lod->indices.insert(lod->indices.end(), {x, z, y});
            }
    // The count is held apart from the vector and must agree with it: 8 triangles make 24.
    lod->indexCount = uint32_t(lod->indices.size());
    p.lods.push_back(std::move(lod));
    p.lodCount = 1;
    return lf;
}

// A multiset ignores the order of the findings but keeps repeats, so the same kind reported twice
// does not pass for once.
std::multiset<ValidationFinding::Kind> kindsOf(const std::vector<ValidationFinding>& findings) {
    std::multiset<ValidationFinding::Kind> kinds;
    for (const ValidationFinding& f : findings)
        kinds.insert(f.kind);
    return kinds;
}

TEST(ValidationTest, EachFindingOnItsOwn) {
    using K = ValidationFinding::Kind;
    struct Case {
        const char* name;
        void (*damage)(LightField&);
        std::multiset<K> expected;
        const char* mentioned; // a piece of the message
    };
    // The damage picks entries by position: index 4 lies in triangle 1 and index 23 in triangle 7,
    // the numbers the messages must name. The skewed rotation changes entry 0, which is no part of
    // the camera's position, so only the orthonormality finding is expected.
    const Case cases[] = {
        {"clean", [](LightField&) {}, {}, ""},
        {"index too large",
         [](LightField& lf) { lf.parameterization.lods[0]->indices[4] = 6; },
         {K::IndexOutOfRange},
         "level 0: 1 camera indices outside 0 … 5 (in 1 triangles: 1)"},
        {"negative index",
         [](LightField& lf) { lf.parameterization.lods[0]->indices[23] = -1; },
         {K::IndexOutOfRange},
         "triangles: 7"},
        {"incomplete triple",
         [](LightField& lf) {
             // The added index is a valid camera and the count is raised with it, so the
             // incomplete triple is the one thing wrong.
             auto& lod = *lf.parameterization.lods[0];
             lod.indices.push_back(0);
             lod.indexCount = 25;
         },
         {K::IndexCountNotTriple},
         "index count 25"},
        {"inward triangle",
         [](LightField& lf) {
             // Indices 6 and 7 are two corners of triangle 2; exchanging them reverses its winding
             // and keeps its cameras.
             std::swap(lf.parameterization.lods[0]->indices[6],
                       lf.parameterization.lods[0]->indices[7]);
         },
         {K::InwardTriangle},
         "1 of 8 triangles face inward or are degenerate (triangles 2)"},
        {"skewed rotation",
         [](LightField& lf) { lf.parameterization.cameras[3][0] += 0.01f; },
         {K::RotationNotOrthonormal},
         "cameras 3;"},
        // A NaN makes every comparison false; it must not slip through as "close enough".
        {"NaN in a rotation",
         [](LightField& lf) { lf.parameterization.cameras[4][0] = std::nanf(""); },
         {K::RotationNotOrthonormal},
         "cameras 4; largest deviation of R·Rᵀ from I: not a number"},
        // An orthonormal block with its x axis flipped is a reflection, not a rotation.
        {"mirrored rotation",
         [](LightField& lf) {
             // Negating one axis keeps its length and its zero products with the other two, so
             // R·Rᵀ is still the identity and only the determinant shows the change.
             for (int k : {0, 4, 8})
                 lf.parameterization.cameras[2][k] = -lf.parameterization.cameras[2][k];
         },
         {K::RotationMirrored},
         "1 of 6 cameras have a mirroring rotation block, determinant −1 (cameras 2)"},
        {"NaN position",
         [](LightField& lf) { lf.parameterization.cameras[1][6] = std::nanf(""); },
         // and the four triangles around that camera can no longer be told outward
         {K::RotationNotOrthonormal, K::CameraOffSphere, K::InwardTriangle},
         "cameras 1; largest |distance − 1|: not a number"},
        // A camera's position is a row of its rotation: off the sphere is never orthonormal.
        {"off the sphere",
         [](LightField& lf) {
             // These nine entries are the whole rotation block. Scaling by 1.01 makes the diagonal
             // of R·Rᵀ 1.0201 and the distance 1.01, but keeps the direction, so the triangles
             // around the camera still face outward.
             for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10})
                 lf.parameterization.cameras[5][k] *= 1.01f;
         },
         {K::RotationNotOrthonormal, K::CameraOffSphere},
         "1 of 6 cameras are off the unit sphere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the damage is done in place and would otherwise add up.
        auto lf = octahedron();
        c.damage(*lf);
        const std::vector<ValidationFinding> findings = validateLightField(*lf);
        EXPECT_EQ(kindsOf(findings), c.expected);
        // The messages are joined because a case may expect several findings, and the text looked
        // for may be in any of them.
        QString all;
        for (const ValidationFinding& f : findings)
            all += f.message + QLatin1Char('\n');
        EXPECT_TRUE(all.contains(QString::fromUtf8(c.mentioned))) << all.toStdString();
    }
}

TEST(ValidationTest, ManyOffendersAreCountedAndTheFirstFewNamed) {
    auto lf = octahedron();
    // Entry 1 is outside the position, so every camera stays on the sphere and all six offences
    // gather in a single finding.
    for (CameraMatrix& m : lf->parameterization.cameras)
        m[1] += 0.5f;
    const std::vector<ValidationFinding> findings = validateLightField(*lf);
    // Asserted because findings[0] is read next and must exist.
    ASSERT_EQ(kindsOf(findings),
              std::multiset<ValidationFinding::Kind>{ValidationFinding::RotationNotOrthonormal});
    EXPECT_TRUE(findings[0].message.contains(QStringLiteral("6 of 6 cameras")))
        << findings[0].message.toStdString();
    // Five cameras are named and the sixth is left to the ellipsis, while the count still gives
    // all six.
    EXPECT_TRUE(findings[0].message.contains(QStringLiteral("cameras 0, 1, 2, 3, 4, …")));
}

} // namespace
