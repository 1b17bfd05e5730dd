// Compressed features: the published byte forms, round trips over every mix
// of Z values, measures, annotation and CAD data, the parts the format leaves
// out, sizing, the locators, and refusal of corrupt or truncated bytes.
#include "base/util/ve_compress.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "base/util/ve_anno.h"
#include "base/util/ve_compress_internal.h"
#include "base/util/ve_varlong_internal.h"
#include "base/util/zel_errors.h"
#include "mox/mox.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// All four part bits at once. Compress still writes only the parts the feature really holds: the
// empty-feature test asks for all of them and gets the header alone.
constexpr int32_t kAllParts =
    VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M | VE_SHAPE_MASK_ANNO | VE_SHAPE_MASK_CAD;

// Deleter for Feature. The library's free releases the feature's arrays, buffer, annotation and
// CAD record but keeps the record itself, as the free test shows. The struct was made with new, so
// it is deleted after that.
struct FeatureFree {
    void operator()(FEATURE_STRUCT *f) const
    {
        VES_comp_feature_free(f);
        delete f;
    }
};
using Feature = std::unique_ptr<FEATURE_STRUCT, FeatureFree>;

// Copies into malloc'd memory, which the library and the std::free calls in these tests can
// release. An empty vector gives nullptr, which the codec reads as that array being absent.
template <typename T> T *HeapCopy(const std::vector<T> &values)
{
    if (values.empty())
        return nullptr;
    auto *copy = static_cast<T *>(std::malloc(values.size() * sizeof(T)));
    std::memcpy(copy, values.data(), values.size() * sizeof(T));
    return copy;
}

// Builds a line feature whose arrays are heap copies. An empty z or m leaves that pointer null, so
// compress writes no Z or measures for it even when the mask asks for them.
Feature MakeFeature(const std::vector<POINT> &points, const std::vector<int32_t> &z = {},
                    const std::vector<int32_t> &m = {})
{
    Feature f(new FEATURE_STRUCT{});
    f->entity_type = VE_ENTITY_LINE;
    f->num_points = static_cast<int32_t>(points.size());
    // The allocated count equals the used count, so the arrays are exactly full.
    f->allocated_points = f->num_points;
    f->points = HeapCopy(points);
    f->z_values = HeapCopy(z);
    f->measures = HeapCopy(m);
    return f;
}

// Gives the feature a CAD record of exactly these bytes, with its capacity equal to its count. An
// empty vector leaves data null and the count 0.
void SetCad(FEATURE_STRUCT *f, const Bytes &bytes)
{
    f->cad = static_cast<VE_CAD *>(std::calloc(1, sizeof(VE_CAD)));
    f->cad->byte_count = static_cast<int32_t>(bytes.size());
    f->cad->capacity = f->cad->byte_count;
    f->cad->data = HeapCopy(bytes);
}

// An annotation shape from the geometry module, so the annotation frees it.
FEATURE_STRUCT *MakeShape(uint16_t entity, const std::vector<POINT> &points,
                          const std::vector<int32_t> &z = {}, const std::vector<int32_t> &m = {})
{
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    FEATURE_STRUCT *shape = nullptr;
    EXPECT_EQ(MoxShapeCreate(nullptr, &shape), 0);
    auto n = static_cast<int32_t>(points.size());
    // Z and measure arrays are allocated only when values are given, so a shape carries Z or
    // measures only when it has them.
    EXPECT_EQ(MoxsShapeAllocate(shape, n, !z.empty(), !m.empty()), 0);
    shape->entity_type = entity;
    std::copy(points.begin(), points.end(), shape->points);
    std::copy(z.begin(), z.end(), shape->z_values);
    std::copy(m.begin(), m.end(), shape->measures);
    return shape;
}

// Returns the used bytes of the compressed buffer, header included. A size below the header size
// is an error code; then an empty vector comes back, so the comparison fails instead of copying
// with a bad length.
Bytes Compressed(const FEATURE_STRUCT *f)
{
    int32_t size = VES_get_compressed_buffer_size(f);
    EXPECT_GE(size, VE_COMP_HEADER_BYTES);
    if (size < VE_COMP_HEADER_BYTES)
        return {};
    return Bytes(f->compressed, f->compressed + size);
}

// A feature that holds exactly the given bytes (so the sanitizer sees any
// read past them), ready to be uncompressed for n points.
Feature Received(const Bytes &bytes, int32_t n)
{
    Feature f(new FEATURE_STRUCT{});
    f->num_points = n;
    // malloc(0) may return null, which the library treats as no buffer at all. So an empty input
    // still gets one byte, while the capacity stays 0.
    f->compressed = static_cast<uint8_t *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty())
        std::memcpy(f->compressed, bytes.data(), bytes.size());
    // The capacity is the exact byte count, so any read past the given bytes is a read past the
    // allocation.
    f->compressed_capacity = static_cast<int32_t>(bytes.size());
    return f;
}

void GiveBuffer(FEATURE_STRUCT *f, int32_t capacity)
{
    // Zeroed, pre-sized buffer, so the alloc tests can see whether an existing capacity is kept or
    // replaced.
    f->compressed = static_cast<uint8_t *>(std::calloc(1, static_cast<size_t>(capacity)));
    f->compressed_capacity = capacity;
}

// A whole buffer around a body: the length varLONG, flags and sub-flags.
Bytes WithHeader(const Bytes &body, uint8_t flags, uint8_t subflags = 0)
{
    Bytes out(VE_COMP_HEADER_BYTES, 0);
    // The body length is a varLONG in bytes 0 to 4. The end pointer that encode returns is
    // ignored, because the header has a fixed size and its unused bytes stay zero: a 6-byte body
    // gives 0x06 followed by zeros.
    ves_varlong_encode(static_cast<int32_t>(body.size()), out.data(), out.data() + 5);
    // Byte 5 holds the flags and byte 6 the sub-flags; byte 7 is left zero.
    out[5] = flags;
    out[6] = subflags;
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void Append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

TEST(CompressedFeature, TwoPointExampleByteForByte)
{
    // The points go out as differences from (0,0): 1000, 2000, then 10, -10. 1000 takes two bytes,
    // 0xA8 0x0F. The first byte holds a continuation bit, a sign bit and the low 6 bits (40); the
    // next holds 7 more bits (15 × 64 = 960). -10 is the single byte 10 plus the 0x40 sign bit.
    Feature f = MakeFeature({{1000, 2000}, {1010, 1990}});
    // Allocating first means compress writes into a buffer of the computed size instead of growing
    // one.
    ASSERT_EQ(VES_comp_feature_alloc(f.get(), 2, 0, 0), ZE_SUCCESS);
    ASSERT_EQ(VES_feature_compress(f.get(), 0), ZE_SUCCESS);
    // The 6 body bytes follow the 8-byte header, giving 14 in all; the flags are 0 because no part
    // was asked for.
    EXPECT_EQ(Compressed(f.get()),
              (Bytes{0x06, 0, 0, 0, 0, 0, 0, 0, 0xA8, 0x0F, 0x90, 0x1F, 0x0A, 0x4A}));
    EXPECT_EQ(VES_get_compressed_buffer_size(f.get()), 14);
}

TEST(CompressedFeature, EmptyFeatureIsTheHeaderAlone)
{
    Feature f = MakeFeature({});
    // No points, no arrays, no annotation and no CAD, so even with every part asked for, the
    // output is length 0 and flags 0.
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    EXPECT_EQ(Compressed(f.get()), Bytes(8, 0));
}

TEST(CompressedFeature, ZAndMeasuresByteForByte)
{
    Feature f = MakeFeature({{1000, 2000}, {1010, 1990}}, {5, 3}, {-1, 100});
    ASSERT_EQ(VES_feature_compress(f.get(), VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M), ZE_SUCCESS);
    // Z and measures follow all the XY pairs, each as its own run of differences from 0. Z is 5,
    // then 3 - 5 = -2. Measures are -1, then 100 - (-1) = 101, which needs two bytes (37 + 1 ×
    // 64).
    EXPECT_EQ(Compressed(f.get()), WithHeader({0xA8, 0x0F, 0x90, 0x1F, 0x0A, 0x4A, // XY
                                               0x05, 0x42,                         // Z 5, -2
                                               0x41, 0xA5, 0x01},                  // M -1, 101
                                              VE_COMP_FLAG_Z | VE_COMP_FLAG_M));
}

TEST(CompressedFeature, CadBlockByteForByte)
{
    Feature f = MakeFeature({{1, 1}});
    SetCad(f.get(), {0xDE, 0xAD, 0xBE, 0xEF});
    // After the point (1,1), the CAD block is its byte count as a varLONG, then the raw bytes with
    // no difference coding.
    ASSERT_EQ(VES_feature_compress(f.get(), VE_SHAPE_MASK_CAD), ZE_SUCCESS);
    EXPECT_EQ(Compressed(f.get()),
              WithHeader({0x01, 0x01, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}, VE_COMP_FLAG_CAD));
}

TEST(CompressedFeature, AnnotationBlockByteForByte)
{
    // The annotation block is laid out as: the three longs as varLONGs, an alignment-present byte,
    // the alignment as raw bytes, the four doubles as raw bytes, then each present shape as
    // entity, count and XY differences.
    Feature f = MakeFeature({{0, 0}});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    VE_ANNO *a = f->anno;
    a->long1 = 1;
    a->long2 = 2; // long3 starts at 7
    a->doubles[0] = 1.5;
    a->doubles[3] = -2.0;
    ASSERT_EQ(VES_anno_alignment_alloc(&a->alignment), ZE_SUCCESS);
    a->alignment->long1 = 0x01020304;
    a->alignment->long2 = -1;
    a->alignment->values1[0] = 0x0102;
    a->alignment->values2[19] = -2;
    a->alignment->double1 = 1.0;
    a->leader = MakeShape(VE_ENTITY_SIMPLE_LINE, {{5, 5}, {6, 4}});
    ASSERT_EQ(VES_feature_compress(f.get(), VE_SHAPE_MASK_ANNO), ZE_SUCCESS);

    // The alignment goes out as raw little-endian memory. It holds two 4-byte longs, 20 two-byte
    // values1, 20 two-byte values2 starting at offset 48, and double1 at offset 88, for 104 bytes.
    Bytes alignment(104, 0);
    const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01};
    std::memcpy(alignment.data(), head, sizeof head);
    alignment[8 + 40 + 38] = 0xFE; // values2[19] = -2, little-endian
    alignment[8 + 40 + 39] = 0xFF;
    alignment[8 + 80 + 6] = 0xF0; // double1 = 1.0
    alignment[8 + 80 + 7] = 0x3F;

    // The point (0,0) as 0, 0; then the longs 1, 2, 7; then the alignment-present byte 1.
    Bytes body = {0x00, 0x00, 0x01, 0x02, 0x07, 0x01};
    Append(body, alignment);
    Append(body, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}); // 1.5
    Append(body, Bytes(16, 0));
    Append(body, {0, 0, 0, 0, 0, 0, 0, 0xC0}); // -2.0
    // The leader: its entity varLONG, its count 2, its first point (5,5) taken from 0, then the
    // step (1,-1) written as 0x01, 0x41.
    Append(body, {0x04, 0x02, 0x05, 0x05, 0x01, 0x41});
    // Whether a leader is present is recorded in the sub-flag byte, not in the body.
    Bytes expected = WithHeader(body, VE_COMP_FLAG_ANNO, VE_ANNO_SUB_LEADER);
    EXPECT_EQ(Compressed(f.get()), expected);
    // 6 + 104 + 32 + 6 = 148 body bytes. As a varLONG that is 20 in the first byte with its
    // continuation bit set, plus 2 × 64 from the second byte.
    EXPECT_EQ(expected[0], 0x94); // 148 bytes after the header
    EXPECT_EQ(expected[1], 0x02);
}

TEST(CompressedFeature, CompressLeavesTheCallersArraysAlone)
{
    Feature f = MakeFeature({{10, 20}, {15, 25}, {-5, 0}}, {1, 2, 3}, {7, 8, 9});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    f->anno->placement = MakeShape(VE_ENTITY_POINT, {{100, 200}, {300, 400}}, {4, 5});
    // Compress derives the differences without rewriting the arrays, so the points, Z, measures
    // and the annotation's shapes keep their values.
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    Bytes first = Compressed(f.get());
    EXPECT_EQ(f->points[2].x, -5);
    EXPECT_EQ(f->z_values[2], 3);
    EXPECT_EQ(f->measures[2], 9);
    EXPECT_EQ(f->anno->placement->points[1].y, 400);
    // A second compress into the same buffer must not pick up anything left there by the first.
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    EXPECT_EQ(Compressed(f.get()), first) << "a second compress must write the same bytes";
}

TEST(CompressedFeature, RoundTripsEveryMixOfParts)
{
    // Extreme values make the differences wrap. From (INT32_MAX, -INT32_MAX) to (-INT32_MAX,
    // INT32_MAX), the unsigned x difference is 0x80000001 - 0x7FFFFFFF = 2 and the y difference is
    // -2; the decoder's unsigned sums wrap them back. No two neighbours are exactly 2^31 apart.
    const std::vector<POINT> points = {{0, 0},
                                       {INT32_MAX, -INT32_MAX},
                                       {-INT32_MAX, INT32_MAX},
                                       {-2000000000, 2000000000},
                                       {2000000000, -2000000000},
                                       {63, -64},
                                       {64, 8192}};
    const std::vector<int32_t> z = {0, -1, INT32_MAX - 1, -INT32_MAX, 12, 13, 14};
    const std::vector<int32_t> m = {-1, -1, 5, 1048576, -134217728, 0, 99};
    const Bytes cad = {1, 2, 3, 0, 255};
    // Each of the four low bits of parts turns one optional part on, so all 16 mixes run.
    for (int parts = 0; parts < 16; parts++) {
        const bool with_z = parts & 1, with_m = parts & 2, with_anno = parts & 4,
                   with_cad = parts & 8;
        SCOPED_TRACE(testing::Message() << "Z " << with_z << " M " << with_m << " anno "
                                        << with_anno << " CAD " << with_cad);
        Feature f = MakeFeature(points, with_z ? z : std::vector<int32_t>{},
                                with_m ? m : std::vector<int32_t>{});
        if (with_anno) {
            ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
            f->anno->long1 = -77;
            f->anno->doubles[2] = 3.25;
            ASSERT_EQ(VES_anno_alignment_alloc(&f->anno->alignment), ZE_SUCCESS);
            f->anno->alignment->values2[3] = -300;
            f->anno->alignment->double2 = -0.5;
            f->anno->leader = MakeShape(VE_ENTITY_LINE, {{1, 2}, {-3, 4}, {5, -6}}, {}, {9, 8, 7});
            f->anno->placement = MakeShape(VE_ENTITY_POINT, {{INT32_MAX, 0}}, {-5});
        }
        if (with_cad)
            SetCad(f.get(), cad);
        // The buffer is sized for all parts before compress fills it.
        ASSERT_EQ(VES_comp_feature_alloc(f.get(), f->num_points, kAllParts, 0), ZE_SUCCESS);
        ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
        // Each query reflects what was written. Without with_z the z_values pointer is null, so no
        // Z flag is set even though the mask asks for Z.
        EXPECT_EQ(VES_comp_feature_has_3D(f.get()), with_z ? 1 : 0);
        EXPECT_EQ(VES_comp_feature_has_measure(f.get()), with_m ? 1 : 0);
        EXPECT_EQ(VES_comp_feature_has_anno(f.get()), with_anno ? 1 : 0);
        EXPECT_EQ(VES_comp_feature_has_cad(f.get()), with_cad ? 1 : 0);

        Feature g = Received(Compressed(f.get()), f->num_points);
        // The receiver gets an empty annotation and an empty CAD record so uncompress has
        // somewhere to put those parts. Without them the blocks are skipped, as the
        // CAD-past-annotation test shows.
        ASSERT_EQ(VES_anno_create(&g->anno), ZE_SUCCESS);
        g->cad = static_cast<VE_CAD *>(std::calloc(1, sizeof(VE_CAD)));
        // A first argument of 0 reads every part; 1 reads only the geometry, as the geometry-only
        // test shows.
        ASSERT_EQ(VES_feature_uncompress(0, g.get()), ZE_SUCCESS);
        for (int32_t i = 0; i < f->num_points; i++) {
            EXPECT_EQ(g->points[i].x, points[i].x) << i;
            EXPECT_EQ(g->points[i].y, points[i].y) << i;
            if (with_z) {
                EXPECT_EQ(g->z_values[i], z[i]) << i;
            }
            if (with_m) {
                EXPECT_EQ(g->measures[i], m[i]) << i;
            }
        }
        // Uncompress allocates the Z and measure arrays only when the flags say they were written.
        EXPECT_EQ(g->z_values != nullptr, with_z);
        EXPECT_EQ(g->measures != nullptr, with_m);
        if (with_anno) {
            const VE_ANNO *a = g->anno;
            EXPECT_EQ(a->long1, -77);
            // The sender never set long3, so this is the 7 that anno_create starts it at, carried
            // through.
            EXPECT_EQ(a->long3, 7);
            EXPECT_EQ(a->doubles[2], 3.25);
            ASSERT_NE(a->alignment, nullptr);
            // The alignment travels as its raw bytes, so the whole struct compares equal byte for
            // byte.
            EXPECT_EQ(std::memcmp(a->alignment, f->anno->alignment, sizeof(VE_ANNO_ALIGNMENT)), 0);
            ASSERT_NE(a->leader, nullptr);
            EXPECT_EQ(a->leader->entity_type, VE_ENTITY_LINE);
            ASSERT_EQ(a->leader->num_points, 3);
            EXPECT_EQ(a->leader->points[2].y, -6);
            ASSERT_NE(a->leader->measures, nullptr);
            EXPECT_EQ(a->leader->measures[1], 8);
            ASSERT_NE(a->placement, nullptr);
            ASSERT_EQ(a->placement->num_points, 1);
            EXPECT_EQ(a->placement->points[0].x, INT32_MAX);
            ASSERT_NE(a->placement->z_values, nullptr);
            EXPECT_EQ(a->placement->z_values[0], -5);
        }
        if (with_cad) {
            ASSERT_EQ(g->cad->byte_count, static_cast<int32_t>(cad.size()));
            EXPECT_EQ(Bytes(g->cad->data, g->cad->data + g->cad->byte_count), cad);
        } else {
            // With no CAD block in the bytes, the empty record received stays empty.
            EXPECT_EQ(g->cad->byte_count, 0);
        }
    }
}

TEST(CompressedFeature, MaskDecidesWhatIsWritten)
{
    Feature f = MakeFeature({{1, 1}, {2, 2}}, {7, 8}, {3, 4});
    SetCad(f.get(), {9});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    // Mask 0 writes XY only, even though the feature has Z, measures, CAD and an annotation. The
    // body is the differences (1,1) and (1,1).
    ASSERT_EQ(VES_feature_compress(f.get(), 0), ZE_SUCCESS);
    EXPECT_EQ(Compressed(f.get()), WithHeader({0x01, 0x01, 0x01, 0x01}, 0));

    // Read back into a feature that has Z and measure arrays: zeros and -1.
    Feature g = Received(Compressed(f.get()), 2);
    // The receiver already owns Z and measure arrays, filled with 55 so any overwrite shows.
    ASSERT_EQ(MoxsShapeAllocate(g.get(), 2, 1, 1), 0);
    g->z_values[0] = g->z_values[1] = 55;
    g->measures[0] = g->measures[1] = 55;
    // Parts absent from the bytes are filled with defaults rather than left alone: 0 for Z, -1 for
    // measures.
    ASSERT_EQ(VES_feature_uncompress(0, g.get()), ZE_SUCCESS);
    EXPECT_EQ(g->z_values[0], 0);
    EXPECT_EQ(g->z_values[1], 0);
    EXPECT_EQ(g->measures[0], -1);
    EXPECT_EQ(g->measures[1], -1);
}

TEST(CompressedFeature, EmptyCadRecordIsNotWritten)
{
    Feature f = MakeFeature({{1, 1}});
    SetCad(f.get(), {});
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    // Byte 5 is the flags byte. A CAD record of zero bytes sets no CAD flag and writes no block.
    EXPECT_EQ(f->compressed[5], 0);
    EXPECT_EQ(VES_comp_feature_has_cad_flag(f.get()), 0);
}

TEST(CompressedFeature, GeometryOnlyLeavesAnnotationAndCadAlone)
{
    Feature f = MakeFeature({{1, 1}});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    f->anno->long1 = 42;
    SetCad(f.get(), {1, 2});
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);

    Feature g = Received(Compressed(f.get()), 1);
    ASSERT_EQ(VES_anno_create(&g->anno), ZE_SUCCESS);
    SetCad(g.get(), {7, 7, 7});
    // Reading geometry only leaves the receiver's annotation at anno_create's 0 rather than the
    // sent 42, and keeps its own three CAD bytes.
    ASSERT_EQ(VES_feature_uncompress(1, g.get()), ZE_SUCCESS);
    EXPECT_EQ(g->points[0].x, 1);
    EXPECT_EQ(g->anno->long1, 0);
    EXPECT_EQ(g->cad->byte_count, 3);
    EXPECT_EQ(g->cad->data[0], 7);
}

TEST(CompressedFeature, CadIsReadPastAnAnnotationTheFeatureCannotHold)
{
    Feature f = MakeFeature({{1, 1}});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    f->anno->leader = MakeShape(VE_ENTITY_POINT, {{3, 3}});
    SetCad(f.get(), {5, 6, 7});
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);

    Feature g = Received(Compressed(f.get()), 1);
    g->cad = static_cast<VE_CAD *>(std::calloc(1, sizeof(VE_CAD)));
    // The receiver has a CAD record but no annotation. The annotation block must be stepped over
    // to reach CAD, and anno stays null.
    ASSERT_EQ(VES_feature_uncompress(0, g.get()), ZE_SUCCESS);
    EXPECT_EQ(g->anno, nullptr);
    EXPECT_EQ(Bytes(g->cad->data, g->cad->data + g->cad->byte_count), (Bytes{5, 6, 7}));

    // And a feature with neither record takes the geometry alone.
    Feature h = Received(Compressed(f.get()), 1);
    // With neither record, both blocks are skipped and the geometry still decodes.
    ASSERT_EQ(VES_feature_uncompress(0, h.get()), ZE_SUCCESS);
    EXPECT_EQ(h->points[0].y, 1);
}

TEST(CompressedFeature, MinimumIntegerDifferenceIsRefused)
{
    // Each case puts one difference at exactly -2^31; for example, going from 1 to INT32_MIN + 1
    // is a step of INT32_MIN. varLONG cannot encode that, so compress refuses it rather than write
    // bytes that would not decode back.
    const std::vector<std::vector<POINT>> cases = {
        {{INT32_MIN, 0}},
        {{0, 0}, {0, INT32_MIN}},
        {{1, 0}, {INT32_MIN + 1, 0}},
        {{-1, 0}, {INT32_MAX, 0}}, // 2^31 apart: the difference wraps to -2^31
    };
    for (const auto &points : cases) {
        Feature f = MakeFeature(points);
        EXPECT_EQ(VES_feature_compress(f.get(), 0), ZE_INVALID_ARGUMENT);
    }
    // Z values are differences from 0 too, so a first Z of INT32_MIN is refused, but only when the
    // mask writes Z.
    Feature z = MakeFeature({{0, 0}}, {INT32_MIN});
    EXPECT_EQ(VES_feature_compress(z.get(), VE_SHAPE_MASK_Z), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(VES_feature_compress(z.get(), 0), ZE_SUCCESS) << "Z not written, so no refusal";
}

TEST(CompressedFeature, CompressRefusesInconsistentRecords)
{
    // A null feature is a null-pointer error; a negative count is an invalid argument.
    EXPECT_EQ(VES_feature_compress(nullptr, 0), ZE_NULL_POINTER);
    Feature negative = MakeFeature({});
    negative->num_points = -1;
    EXPECT_EQ(VES_feature_compress(negative.get(), 0), ZE_INVALID_ARGUMENT);
    Feature no_points = MakeFeature({});
    // A positive count with a null points array is reported as a null pointer, not read.
    no_points->num_points = 3;
    EXPECT_EQ(VES_feature_compress(no_points.get(), 0), ZE_NULL_POINTER);
    Feature cad = MakeFeature({{1, 1}});
    SetCad(cad.get(), {1, 2});
    // The count is raised past the record's capacity and data, which were both sized for 2 bytes.
    cad->cad->byte_count = 10; // more than its data block
    EXPECT_EQ(VES_feature_compress(cad.get(), VE_SHAPE_MASK_CAD), ZE_INVALID_ARGUMENT);
}

TEST(CompressedFeature, CompressGrowsAnUndersizedBuffer)
{
    // The steps of 100000 and -99999 need three bytes each, since two bytes only reach below 8192.
    // That is about 3000 body bytes, against the 500-byte buffer that allocation by size 0 gives.
    std::vector<POINT> points(500);
    for (int i = 0; i < 500; i++)
        points[i] = {i * 100000, -i * 99999};
    Feature f = MakeFeature(points);
    ASSERT_EQ(VES_comp_feature_alloc_by_size(f.get(), 0, 0), ZE_SUCCESS);
    ASSERT_EQ(f->compressed_capacity, 500);
    ASSERT_EQ(VES_feature_compress(f.get(), 0), ZE_SUCCESS);
    // Compress reallocates when the output outgrows the capacity, instead of failing.
    EXPECT_GE(f->compressed_capacity, VES_get_compressed_buffer_size(f.get()));
    Feature g = Received(Compressed(f.get()), 500);
    ASSERT_EQ(VES_feature_uncompress(1, g.get()), ZE_SUCCESS);
    EXPECT_EQ(g->points[499].x, 499 * 100000);
}

TEST(CompressedFeature, SizingFollowsPointCountAndMask)
{
    struct Case {
        int32_t npoints, mask, existing, expected;
    };
    // Capacities from the rows: 10 points with no parts give 600, which is 100 above the 500 for 0
    // points. Z or measures each add 300 at 10 points, annotation adds 72, and the CAD mask adds
    // nothing to a fresh size.
    const Case cases[] = {
        {10, 0, 0, 600},
        {10, VE_SHAPE_MASK_Z, 0, 900},
        {10, VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M, 0, 1200},
        {10, VE_SHAPE_MASK_M, 0, 900},
        {10, VE_SHAPE_MASK_ANNO, 0, 672},
        {10, VE_SHAPE_MASK_CAD, 0, 600},
        {0, 0, 0, 500},
        {5, 0, 100, 100},                  // 50 needed: kept
        {10, 0, 100, 100},                 // exactly enough: kept
        {10, VE_SHAPE_MASK_CAD, 100, 600}, // 105 needed: grown
    };
    // A buffer already large enough is kept as is. Otherwise it is replaced by the capacity a
    // fresh alloc would give, which for the CAD row is 600 even though only 105 were needed.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.npoints << " points, mask " << c.mask);
        Feature f = MakeFeature({});
        if (c.existing)
            GiveBuffer(f.get(), c.existing);
        ASSERT_EQ(VES_comp_feature_alloc(f.get(), c.npoints, c.mask, 0), ZE_SUCCESS);
        EXPECT_EQ(f->compressed_capacity, c.expected);
    }
    struct BySize {
        int32_t size, mask, existing, expected;
    };
    // By size the capacity is the given size plus 500, with Z and measures each adding 250. An
    // existing 700 holds a size of 600 but not 701, which grows to 701 + 500.
    const BySize by_size[] = {
        {100, 0, 0, 600},
        {100, VE_SHAPE_MASK_Z, 0, 850},
        {100, VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M, 0, 1100},
        {600, 0, 700, 700},
        {701, 0, 700, 1201},
    };
    for (const BySize &c : by_size) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", mask " << c.mask);
        Feature f = MakeFeature({});
        if (c.existing)
            GiveBuffer(f.get(), c.existing);
        ASSERT_EQ(VES_comp_feature_alloc_by_size(f.get(), c.mask, c.size), ZE_SUCCESS);
        EXPECT_EQ(f->compressed_capacity, c.expected);
    }
    Feature f = MakeFeature({});
    // A negative count or size is refused, and a null feature is a null pointer. INT32_MAX points
    // with Z is too large to size and comes back as ZE_BUFFER_NO_MEMORY.
    EXPECT_EQ(VES_comp_feature_alloc(f.get(), -1, 0, 0), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(VES_comp_feature_alloc_by_size(f.get(), 0, -1), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(VES_comp_feature_alloc(nullptr, 1, 0, 0), ZE_NULL_POINTER);
    EXPECT_EQ(VES_comp_feature_alloc(f.get(), INT32_MAX, VE_SHAPE_MASK_Z, 0), ZE_BUFFER_NO_MEMORY);
}

TEST(CompressedFeature, AllocCanAllocateThePoints)
{
    Feature f(new FEATURE_STRUCT{});
    // A last argument of 1 also allocates the points, Z and measure arrays, sized for the count
    // given.
    ASSERT_EQ(VES_comp_feature_alloc(f.get(), 4, VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M, 1), ZE_SUCCESS);
    ASSERT_NE(f->points, nullptr);
    ASSERT_NE(f->z_values, nullptr);
    ASSERT_NE(f->measures, nullptr);
    // Writing the fourth measure lets the sanitizer confirm there is room for four.
    f->measures[3] = 1; // room for four
    // 1080 agrees with the sizing rows for 4 points: 500 + 10 × 4, plus 250 + 5 × 4 each for Z and
    // measures.
    EXPECT_EQ(f->compressed_capacity, 54 * 20);
}

TEST(CompressedFeature, LocatorsFindAnnotationAndCad)
{
    Feature plain = MakeFeature({{1, 1}});
    ASSERT_EQ(VES_feature_compress(plain.get(), kAllParts), ZE_SUCCESS);
    // Sentinels, a non-null start and a length of 99, show the locator overwrites both when
    // neither block is present.
    uint8_t *start = reinterpret_cast<uint8_t *>(1);
    int32_t length = 99;
    EXPECT_EQ(VES_get_compressed_anno_cad(plain.get(), &start, &length), ZE_SUCCESS);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(length, 0);

    Feature f = MakeFeature({{1000, 2000}, {1010, 1990}}, {1, 2});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    SetCad(f.get(), {0xAA, 0xBB});
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    const int32_t size = VES_get_compressed_buffer_size(f.get());
    // The 8-byte header, then the XY differences 1000, 2000, 10, -10 in 6 bytes as in the
    // two-point example, then Z 1 and 1 in one byte each. So the annotation and CAD blocks start
    // at byte 16 and run to the end.
    const int32_t geometry_end = 8 + 6 + 2; // XY pairs, two Z values
    ASSERT_EQ(VES_get_compressed_anno_cad(f.get(), &start, &length), ZE_SUCCESS);
    EXPECT_EQ(start, f->compressed + geometry_end);
    EXPECT_EQ(length, size - geometry_end);
    // The CAD locator spans only the CAD block: its count varLONG 2, then the two bytes.
    ASSERT_EQ(VES_get_compressed_cad(f.get(), &start, &length), ZE_SUCCESS);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(start, start + length), (Bytes{0x02, 0xAA, 0xBB}));
    EXPECT_EQ(VES_get_compressed_anno_cad(f.get(), nullptr, &length), ZE_NULL_POINTER);
}

TEST(CompressedFeature, QueriesAnswerZeroForMissingParts)
{
    // Every query returns 0, not an error code, for a null feature.
    EXPECT_EQ(VES_comp_feature_has_anno(nullptr), 0);
    EXPECT_EQ(VES_comp_feature_has_cad(nullptr), 0);
    EXPECT_EQ(VES_comp_feature_has_cad_flag(nullptr), 0);
    EXPECT_EQ(VES_comp_feature_has_3D(nullptr), 0);
    EXPECT_EQ(VES_comp_feature_has_measure(nullptr), 0);
    Feature f = MakeFeature({{1, 1}}, {1});
    // Before compress there is no buffer, so there are no flags to read.
    EXPECT_EQ(VES_comp_feature_has_3D(f.get()), 0) << "no buffer yet";
    ASSERT_EQ(VES_feature_compress(f.get(), VE_SHAPE_MASK_Z), ZE_SUCCESS);
    EXPECT_EQ(VES_comp_feature_has_3D(f.get()), 1);
    // has_3D needs both the Z flag in the buffer and a Z array in the feature.
    std::free(f->z_values);
    f->z_values = nullptr;
    EXPECT_EQ(VES_comp_feature_has_3D(f.get()), 0) << "flag without an array";
}

TEST(CompressedFeature, CorruptOrTruncatedBytesAreRefused)
{
    // Builds an annotation body for one point: XY (1,1), the longs 0, 0, 7, alignment-present 0,
    // and four zero doubles. The given shape bytes follow.
    auto shape = [](Bytes tail) {
        Bytes b = {0x01, 0x01, 0x00, 0x00, 0x07, 0x00}; // point, longs, no alignment
        Append(b, Bytes(32, 0));                        // four doubles
        Append(b, tail);
        return b;
    };
    struct Case {
        const char *why;
        Bytes bytes;
        int32_t npoints;
    };
    // Each case breaks a different step of the read: header, XY, Z, measures, annotation fields
    // and shapes, and the CAD block. Flags must fit one byte with neither the continuation nor the
    // sign bit set, and a varLONG takes at most five bytes. For example, the leader count 0xA8
    // 0x0F is 1000 points with only two bytes behind it.
    const Case cases[] = {
        {"shorter than a header", {0x02, 0, 0, 0, 0}, 0},
        {"length beyond the buffer", {0x05, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01}, 1},
        {"length varLONG over five bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0, 0, 0}, 0},
        {"negative length", {0x41, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"flags not one byte", {0x00, 0, 0, 0, 0, 0x81, 0, 0}, 0},
        {"negative flags", {0x00, 0, 0, 0, 0, 0x41, 0, 0}, 0},
        {"more points than bytes", WithHeader({0x01, 0x01}, 0), 2},
        {"points cut inside", WithHeader({0x01, 0x01, 0x80}, 0), 2},
        {"negative point count", WithHeader({}, 0), -1},
        {"body varLONG over five bytes", WithHeader({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00}, 0),
         1},
        {"body varLONG out of range", WithHeader({0x80, 0x80, 0x80, 0x80, 0x10, 0x00}, 0), 1},
        {"Z flagged but missing", WithHeader({0x01, 0x01}, VE_COMP_FLAG_Z), 1},
        {"measures flagged but cut", WithHeader({0x01, 0x01, 0x80}, VE_COMP_FLAG_M), 1},
        {"alignment flag of 2", WithHeader({0x01, 0x01, 0x00, 0x00, 0x07, 0x02}, VE_COMP_FLAG_ANNO),
         1},
        {"alignment cut short",
         WithHeader({0x01, 0x01, 0x00, 0x00, 0x07, 0x01, 0x00, 0x00}, VE_COMP_FLAG_ANNO), 1},
        {"doubles cut short",
         WithHeader({0x01, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00}, VE_COMP_FLAG_ANNO), 1},
        {"leader with a negative count", WithHeader(shape({0x01, 0x41}), VE_COMP_FLAG_ANNO, 1), 1},
        {"leader count beyond the bytes",
         WithHeader(shape({0x01, 0xA8, 0x0F, 0x00, 0x00}), VE_COMP_FLAG_ANNO, 1), 1},
        {"leader entity out of range",
         WithHeader(shape({0x80, 0x80, 0x09, 0x00}), VE_COMP_FLAG_ANNO, 1), 1},
        {"placement Z cut",
         WithHeader(shape({0x01, 0x01, 0x00, 0x00}), VE_COMP_FLAG_ANNO,
                    VE_ANNO_SUB_PLACEMENT | VE_ANNO_SUB_PLACEMENT_Z),
         1},
        {"CAD count beyond the bytes", WithHeader({0x01, 0x01, 0x05, 0xAA}, VE_COMP_FLAG_CAD), 1},
        {"negative CAD count", WithHeader({0x01, 0x01, 0x41}, VE_COMP_FLAG_CAD), 1},
        {"CAD count missing", WithHeader({0x01, 0x01}, VE_COMP_FLAG_CAD), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Feature f = Received(c.bytes, c.npoints);
        // Each receiver gets an annotation and a CAD record, so the reader goes on into those
        // blocks and has to refuse there instead of skipping them.
        ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
        f->cad = static_cast<VE_CAD *>(std::calloc(1, sizeof(VE_CAD)));
        EXPECT_EQ(VES_feature_uncompress(0, f.get()), ZE_INVALID_ARGUMENT);
    }
    Feature none(new FEATURE_STRUCT{});
    EXPECT_EQ(VES_feature_uncompress(0, nullptr), ZE_NULL_POINTER);
    // A feature with no compressed buffer is a null-pointer error for uncompress and for the size
    // query alike.
    EXPECT_EQ(VES_feature_uncompress(0, none.get()), ZE_NULL_POINTER);
    EXPECT_EQ(VES_get_compressed_buffer_size(none.get()), ZE_NULL_POINTER);
}

TEST(CompressedFeature, LocatorsAndSizeRefuseCorruptBytes)
{
    // Length 5 claims more than the one body byte present. The size query and the locators refuse
    // it, and the locator still clears start and length.
    Feature f = Received({0x05, 0, 0, 0, 0, VE_COMP_FLAG_CAD, 0, 0, 0x01}, 1);
    EXPECT_EQ(VES_get_compressed_buffer_size(f.get()), ZE_INVALID_ARGUMENT);
    uint8_t *start;
    int32_t length;
    EXPECT_EQ(VES_get_compressed_anno_cad(f.get(), &start, &length), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(length, 0);
    // The annotation flag is set on a body that ends inside the annotation, so the CAD locator has
    // no way to reach the CAD block and must refuse.
    Feature g = Received(WithHeader({0x01, 0x01, 0x00}, VE_COMP_FLAG_ANNO | VE_COMP_FLAG_CAD), 1);
    EXPECT_EQ(VES_get_compressed_cad(g.get(), &start, &length), ZE_INVALID_ARGUMENT);
}

TEST(CompressedFeature, FreeReleasesEverythingAndKeepsTheRecord)
{
    Feature f = MakeFeature({{1, 1}}, {2}, {3});
    ASSERT_EQ(VES_anno_create(&f->anno), ZE_SUCCESS);
    f->anno->leader = MakeShape(VE_ENTITY_POINT, {{3, 3}});
    SetCad(f.get(), {1});
    f->feature_id = 17;
    ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
    // Free releases the arrays, the buffer, the annotation with its leader and the CAD record, and
    // zeroes the counts. Other fields, such as feature_id, stay as they were.
    EXPECT_EQ(VES_comp_feature_free(f.get()), ZE_SUCCESS);
    EXPECT_EQ(f->points, nullptr);
    EXPECT_EQ(f->z_values, nullptr);
    EXPECT_EQ(f->measures, nullptr);
    EXPECT_EQ(f->compressed, nullptr);
    EXPECT_EQ(f->anno, nullptr);
    EXPECT_EQ(f->cad, nullptr);
    EXPECT_EQ(f->num_points, 0);
    EXPECT_EQ(f->compressed_capacity, 0);
    EXPECT_EQ(f->feature_id, 17);
    EXPECT_EQ(VES_comp_feature_free(f.get()), ZE_SUCCESS) << "a second free does nothing";
    EXPECT_EQ(VES_comp_feature_free(nullptr), ZE_NULL_POINTER);
}

TEST(CompressedFeature, FieldsTheFormatLeavesOut)
{
    struct Case {
        uint16_t entity;
        std::vector<POINT> points;
        double area, length;
    };
    // Area and length are recomputed from the points, since the compressed form does not carry
    // them. A point has neither; the line from (0,0) to (3,4) has length 5; the 10 by 10 ring has
    // area 100 and perimeter 40.
    const Case cases[] = {
        {VE_ENTITY_POINT, {{5, 5}}, 0.0, 0.0},
        {VE_ENTITY_SIMPLE_LINE, {{0, 0}, {3, 4}}, 0.0, 5.0},
        {VE_ENTITY_MULTI_LINE, {{0, 0}, {3, 4}}, 0.0, 5.0}, // low byte decides
        {VE_ENTITY_AREA, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, 100.0, 40.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        Feature f = MakeFeature(c.points);
        f->entity_type = c.entity;
        // Sentinels of -1 show that both fields are written, including the zeros for a point.
        f->area = f->length = -1.0;
        ASSERT_EQ(VES_calc_notransmit_fields(f.get()), ZE_SUCCESS);
        EXPECT_DOUBLE_EQ(f->area, c.area);
        EXPECT_DOUBLE_EQ(f->length, c.length);
        // In every case the first point also has the least x, so the envelope's minx must equal
        // it.
        EXPECT_EQ(f->envelope.minx, c.points[0].x);
    }
    EXPECT_EQ(VES_calc_notransmit_fields(nullptr), ZE_NULL_POINTER);
}

// The codec against a plain reference written with the checked one-value
// forms: random features of every size class and difference size compress to
// the reference's bytes and read back; random damage to those bytes is
// refused or read exactly as the reference reads it.
namespace differential
{

// Writes each difference with wrapping unsigned subtraction, the same arithmetic the codec uses.
// XY starts from (0,0) and Z from 0, and the Z flag is set only when there are Z values.
Bytes ReferenceCompress(const std::vector<POINT> &points, const std::vector<int32_t> &z)
{
    Bytes body;
    auto put = [&body](int32_t value) {
        uint8_t b[5];
        // encode returns the end of what it wrote, so only the bytes used are appended.
        body.insert(body.end(), b, ves_varlong_encode(value, b, b + 5));
    };
    POINT previous = {0, 0};
    for (const POINT &p : points) {
        put(static_cast<int32_t>(static_cast<uint32_t>(p.x) - static_cast<uint32_t>(previous.x)));
        put(static_cast<int32_t>(static_cast<uint32_t>(p.y) - static_cast<uint32_t>(previous.y)));
        previous = p;
    }
    int32_t last = 0;
    for (int32_t v : z) {
        put(static_cast<int32_t>(static_cast<uint32_t>(v) - static_cast<uint32_t>(last)));
        last = v;
    }
    return WithHeader(body, z.empty() ? 0 : VE_COMP_FLAG_Z);
}

// Reads n points and, with the Z flag, n values; false on any bad varLONG.
bool ReferenceUncompress(const Bytes &bytes, int32_t n, std::vector<POINT> &points,
                         std::vector<int32_t> &z)
{
    int32_t length;
    // The same header checks the codec makes: at least a full header, a valid and non-negative
    // length that fits the bytes given, and flags and sub-flags with neither 0xC0 bit set.
    if (bytes.size() < VE_COMP_HEADER_BYTES ||
        ves_varlong_decode(bytes.data(), bytes.data() + 5, &length) == nullptr || length < 0 ||
        length > static_cast<int64_t>(bytes.size()) - VE_COMP_HEADER_BYTES ||
        (bytes[5] & 0xC0) != 0 || (bytes[6] & 0xC0) != 0)
        return false;
    const uint8_t *p = bytes.data() + VE_COMP_HEADER_BYTES, *end = p + length;
    // Each point needs at least two bytes, one per varLONG, so a count needing more is refused
    // before reading. The 64-bit product keeps a large n from overflowing.
    if (static_cast<int64_t>(n) * 2 > end - p)
        return false;
    // The unsigned sums wrap mod 2^32, undoing the encoder's wrapped differences.
    uint32_t x = 0, y = 0, last = 0;
    points.clear();
    z.clear();
    for (int32_t i = 0; i < n; i++) {
        int32_t dx, dy;
        if ((p = ves_varlong_decode(p, end, &dx)) == nullptr ||
            (p = ves_varlong_decode(p, end, &dy)) == nullptr)
            return false;
        x += static_cast<uint32_t>(dx);
        y += static_cast<uint32_t>(dy);
        points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
    // Z is read only under the Z flag. Any bytes after it are left unread, which is enough because
    // these features carry nothing else.
    for (int32_t i = 0; (bytes[5] & VE_COMP_FLAG_Z) && i < n; i++) {
        int32_t d;
        if ((p = ves_varlong_decode(p, end, &d)) == nullptr)
            return false;
        last += static_cast<uint32_t>(d);
        z.push_back(static_cast<int32_t>(last));
    }
    return true;
}

// Flattens points into x,y pairs so a whole point array compares and prints in one assertion.
std::vector<int32_t> Flat(const POINT *points, size_t n)
{
    std::vector<int32_t> flat;
    for (size_t i = 0; i < n; i++) {
        flat.push_back(points[i].x);
        flat.push_back(points[i].y);
    }
    return flat;
}

int32_t RandomDifference(std::mt19937 &random)
{
    // Bit counts from 0 to 28 give magnitudes below 2^28. That spreads the differences over every
    // varLONG length from one to five bytes and never reaches -2^31, which has no encoding.
    auto bits = static_cast<int>(random() % 29);
    auto mag = static_cast<int32_t>(random() & ((1u << bits) - 1));
    return random() & 1 ? -mag : mag;
}

TEST(CompressedFeature, AgreesWithAReferenceCoderOnRandomFeatures)
{
    // A fixed seed makes every failure repeat.
    std::mt19937 random(1729);
    const int32_t sizes[] = {0, 1, 2, 3, 7, 10, 33, 1000, 4096};
    for (int round = 0; round < 60; round++) {
        // The sizes cycle, so each size gets several rounds, and odd rounds also carry Z.
        int32_t n = sizes[round % 9];
        std::vector<POINT> points(static_cast<size_t>(n));
        std::vector<int32_t> z;
        // The walk starts with x below 2e9 and y in -999..0. The steps are added as unsigned
        // values, so the coordinates may wrap across the integer limits.
        POINT at = {static_cast<int32_t>(random() % 2000000000),
                    -static_cast<int32_t>(random() % 1000)};
        for (POINT &p : points) {
            at.x = static_cast<int32_t>(static_cast<uint32_t>(at.x) + RandomDifference(random));
            at.y = static_cast<int32_t>(static_cast<uint32_t>(at.y) + RandomDifference(random));
            p = at;
        }
        if (round % 2)
            for (int32_t i = 0; i < n; i++)
                z.push_back(RandomDifference(random));
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " points");

        Feature f = MakeFeature(points, z);
        ASSERT_EQ(VES_feature_compress(f.get(), z.empty() ? 0 : VE_SHAPE_MASK_Z), ZE_SUCCESS);
        const Bytes expected = ReferenceCompress(points, z);
        // The codec must produce exactly the reference's bytes, header included.
        ASSERT_EQ(Compressed(f.get()), expected);
        // Nothing but the feature is left after its end.
        int32_t used = VES_get_compressed_buffer_size(f.get());
        // Up to 8 bytes past the used length, within the capacity, must be zero: compress leaves
        // no stray bytes after the feature.
        for (int32_t i = used; i < std::min(f->compressed_capacity, used + 8); i++)
            ASSERT_EQ(f->compressed[i], 0) << "byte " << i;

        // Damage 0 keeps the bytes whole. Odd rounds set the continuation bit of a random body
        // byte so a value runs into the next; even rounds replace it with a random byte. The
        // header is never touched.
        for (int damage = 0; damage < 8; damage++) {
            Bytes bytes = expected;
            if (damage > 0 && bytes.size() > VE_COMP_HEADER_BYTES) {
                size_t at_byte =
                    VE_COMP_HEADER_BYTES + random() % (bytes.size() - VE_COMP_HEADER_BYTES);
                bytes[at_byte] =
                    static_cast<uint8_t>(damage % 2 ? bytes[at_byte] | 0x80 : random());
            }
            std::vector<POINT> ref_points;
            std::vector<int32_t> ref_z;
            bool ok = ReferenceUncompress(bytes, n, ref_points, ref_z);
            Feature r = Received(bytes, n);
            // Geometry only, which is what the reference reads: XY and, under the flag, Z.
            int32_t rc = VES_feature_uncompress(1, r.get());
            // The codec and the reference must agree on whether the bytes are valid, and on
            // success on every point and Z value.
            ASSERT_EQ(rc == ZE_SUCCESS, ok) << "damage " << damage;
            if (!ok)
                continue;
            ASSERT_EQ(Flat(r->points, static_cast<size_t>(n)),
                      Flat(ref_points.data(), ref_points.size()));
            if (!z.empty()) {
                ASSERT_EQ(std::vector<int32_t>(r->z_values, r->z_values + n), ref_z);
            }
        }
    }
}

} // namespace differential

namespace envelope_scan
{

// A shape as the generator makes it: n points from start, each step at most
// `most` in either direction (0: every step 0) plus drift (added to x, taken
// from y), a far jump every `part` points when part is not 0, and Z values
// and measures when asked.
struct Shape {
    // Label shown in the trace.
    const char *name;
    int32_t n;
    POINT start;
    int32_t most;
    // Spacing of the far jumps that split the shape into parts; 0 means no jumps.
    int32_t part;
    bool z, m;
    int32_t drift = 0;
};

// Shapes cover empty, single-point, short and long walks. Several start near INT32_MAX and
// INT32_MIN with drift or jumps, so the running coordinates wrap past the limits while every
// difference stays encodable.
const Shape kShapes[] = {
    {"empty", 0, {0, 0}, 0, 0, false, false},
    {"empty with Z and measures", 0, {0, 0}, 0, 0, true, true},
    {"single point", 1, {-5, 7}, 0, 0, false, false},
    {"single point with measures", 1, {1 << 30, -(1 << 30)}, 0, 0, false, true},
    {"two points", 2, {1000, 2000}, 63, 0, false, false},
    {"one-byte steps", 300, {40, 40}, 63, 0, false, false},
    {"one-byte steps, not a whole run", 77, {-3, 9}, 63, 0, false, false},
    {"one-byte steps with Z and measures", 300, {8000, -8000}, 63, 0, true, true},
    {"no steps at all", 64, {12, 12}, 0, 0, true, false},
    {"mixed steps", 1000, {500000000, 300000000}, 300000, 0, false, false},
    {"multi-part with far jumps", 900, {0, 0}, 1500, 37, true, false},
    {"walk across the integer limits",
     400,
     {INT32_MAX - 600, INT32_MIN + 600},
     40,
     0,
     false,
     true,
     20},
    {"long one-byte walk", 2000, {-7, 7}, 63, 0, false, false},
    {"long walk into and across the integer limits",
     2000,
     {INT32_MAX - 40000, INT32_MIN + 40000},
     3,
     0,
     false,
     false,
     40},
    {"parts across the integer limits", 300, {INT32_MIN + 5, INT32_MAX - 5}, 63, 17, false, false},
};

std::vector<POINT> Points(const Shape &shape, std::mt19937 &random)
{
    std::vector<POINT> points;
    // The walk runs in unsigned arithmetic so coordinates wrap across the integer limits; the
    // first point is start itself.
    uint32_t x = static_cast<uint32_t>(shape.start.x), y = static_cast<uint32_t>(shape.start.y);
    auto step = [&random, &shape] {
        if (shape.most == 0)
            return 0u;
        // A step in -most..most: random modulo 2·most + 1, minus most. A negative step is added as
        // its unsigned wrap.
        return static_cast<uint32_t>(static_cast<int32_t>(random() % (2u * shape.most + 1)) -
                                     shape.most);
    };
    for (int32_t i = 0; i < shape.n; i++) {
        if (i > 0 && shape.part != 0 && i % shape.part == 0) {
            x += random(); // any difference but -2147483648 has an encoding
            y += random();
            // A jump that lands exactly 2^31 from the previous point is moved by one, because
            // compress refuses that difference.
            if (x - static_cast<uint32_t>(points.back().x) == 0x80000000u)
                x++;
            if (y - static_cast<uint32_t>(points.back().y) == 0x80000000u)
                y++;
        } else if (i > 0) {
            // Drift is added to x and taken from y on every step, so long walks move steadily
            // toward the limits.
            x += step() + static_cast<uint32_t>(shape.drift);
            y += step() - static_cast<uint32_t>(shape.drift);
        }
        points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
    }
    return points;
}

std::vector<int32_t> Values(int32_t n, std::mt19937 &random)
{
    std::vector<int32_t> values;
    for (int32_t i = 0; i < n; i++)
        values.push_back(static_cast<int32_t>(random() % 200) - 100);
    return values;
}

// The scan, the decode that takes the box as it goes and the plain decode of
// the same bytes for n points: the same code and, on success, the box
// MoxsNvelop gives for the decoded points and the same points; the scanned
// feature is left as it was, and a refused scan leaves the box alone. The
// first point read alone is the decode's.
void ExpectScanAgrees(const Bytes &bytes, int32_t n)
{
    // Three features from the same bytes: one scanned, one decoded plainly, and one decoded while
    // its box is taken.
    Feature scanned = Received(bytes, n);
    // A sentinel box that a refused call must leave unchanged.
    const ENVELOPE untouched = {1, 2, 3, 4};
    ENVELOPE box = untouched, boxed = untouched;
    const int32_t rc = ves_feature_scan_envelope(scanned.get(), &box);
    Feature decoded = Received(bytes, n), both = Received(bytes, n);
    // The scan and the boxed decode must return the same code as a geometry-only uncompress of the
    // same bytes.
    ASSERT_EQ(rc, VES_feature_uncompress(1, decoded.get()));
    ASSERT_EQ(rc, ves_feature_uncompress_boxed(both.get(), &boxed));
    EXPECT_EQ(scanned->num_points, n);
    // The scan reads the bytes without allocating points, changing the count or touching the
    // buffer.
    EXPECT_EQ(scanned->points, nullptr);
    EXPECT_EQ(Bytes(scanned->compressed, scanned->compressed + bytes.size()), bytes);
    if (rc != ZE_SUCCESS) {
        EXPECT_EQ(rc, ZE_INVALID_ARGUMENT);
        EXPECT_EQ(std::memcmp(&box, &untouched, sizeof box), 0);
        EXPECT_EQ(std::memcmp(&boxed, &untouched, sizeof boxed), 0);
        return;
    }
    // MoxsNvelop over the decoded points gives the reference box for both others.
    ASSERT_EQ(MoxsNvelop(decoded.get()), 0);
    for (const ENVELOPE &b : {box, boxed}) {
        EXPECT_EQ(b.minx, decoded->envelope.minx);
        EXPECT_EQ(b.miny, decoded->envelope.miny);
        EXPECT_EQ(b.maxx, decoded->envelope.maxx);
        EXPECT_EQ(b.maxy, decoded->envelope.maxy);
    }
    ASSERT_EQ(both->num_points, decoded->num_points);
    for (int32_t i = 0; i < n; i++)
        ASSERT_TRUE(both->points[i].x == decoded->points[i].x &&
                    both->points[i].y == decoded->points[i].y)
            << "point " << i;
    if (n > 0) {
        POINT first = {-1, -1};
        // Reads only the first point from the bytes; it must match the full decode.
        ASSERT_EQ(ves_feature_first_point(scanned.get(), &first), ZE_SUCCESS);
        EXPECT_TRUE(first.x == decoded->points[0].x && first.y == decoded->points[0].y);
    }
}

TEST(CompressedFeatureEnvelopeScan, AgreesWithTheDecodeOnWholeShapes)
{
    // One seeded generator runs through every shape, so each shape's points depend on the shapes
    // generated before it.
    std::mt19937 random(4099);
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::vector<POINT> points = Points(shape, random);
        Feature f = MakeFeature(points, shape.z ? Values(shape.n, random) : std::vector<int32_t>{},
                                shape.m ? Values(shape.n, random) : std::vector<int32_t>{});
        // With all parts asked, the Z and measure bytes follow the points the scan reads, so the
        // scan must stop at the right place.
        ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
        const Bytes bytes = Compressed(f.get());
        ExpectScanAgrees(bytes, shape.n);
        // A count that reads fewer points, or more than the bytes carry.
        for (int32_t n : {shape.n - 1, shape.n + 1, shape.n / 2})
            ExpectScanAgrees(bytes, n);
        // The box of the generated points, to be sure the judge is right.
        if (shape.n > 0) {
            Feature scanned = Received(bytes, shape.n);
            ENVELOPE box;
            ASSERT_EQ(ves_feature_scan_envelope(scanned.get(), &box), ZE_SUCCESS);
            // Compared against the generated points directly, not through the decode.
            auto by_x = std::minmax_element(points.begin(), points.end(),
                                            [](POINT a, POINT b) { return a.x < b.x; });
            auto by_y = std::minmax_element(points.begin(), points.end(),
                                            [](POINT a, POINT b) { return a.y < b.y; });
            EXPECT_EQ(box.minx, by_x.first->x);
            EXPECT_EQ(box.maxx, by_x.second->x);
            EXPECT_EQ(box.miny, by_y.first->y);
            EXPECT_EQ(box.maxy, by_y.second->y);
        }
    }
}

TEST(CompressedFeatureEnvelopeScan, RefusesDamagedBytesWhereTheDecodeDoes)
{
    std::mt19937 random(8191);
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Feature f = MakeFeature(Points(shape, random),
                                shape.z ? Values(shape.n, random) : std::vector<int32_t>{},
                                shape.m ? Values(shape.n, random) : std::vector<int32_t>{});
        ASSERT_EQ(VES_feature_compress(f.get(), kAllParts), ZE_SUCCESS);
        const Bytes bytes = Compressed(f.get());
        // The body without its header, so a cut or damaged body can get a fresh header with the
        // same flags.
        const Bytes body(bytes.begin() + VE_COMP_HEADER_BYTES, bytes.end());
        const uint8_t flags = bytes[VE_COMP_FLAGS_OFFSET];
        // The buffer cut short under its own length, and the body cut with the
        // length saying so (each cut near the end, the rest a sample).
        for (size_t keep = 0; keep < bytes.size();
             keep += keep < 40 || bytes.size() - keep < 40 ? 1 : 13) {
            SCOPED_TRACE(testing::Message() << "cut at " << keep);
            ExpectScanAgrees(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(keep)),
                             shape.n);
            // Only cuts inside the body; cutting at its full size would give back the undamaged
            // bytes.
            if (keep < body.size())
                ExpectScanAgrees(
                    WithHeader(Bytes(body.begin(), body.begin() + static_cast<ptrdiff_t>(keep)),
                               flags),
                    shape.n);
        }
        if (body.empty())
            continue;
        // Sixty damages cycle through the three kinds below. Each gets a header whose length
        // matches the damaged body, so the fault lies only in the body.
        for (int damage = 0; damage < 60; damage++) {
            Bytes damaged = body;
            const size_t at = random() % damaged.size();
            switch (damage % 3) {
            case 0: // a value runs into the next
                damaged[at] |= 0x80;
                break;
            case 1: // a value longer than five bytes or out of range
                damaged.insert(damaged.begin() + static_cast<ptrdiff_t>(at),
                               {0x80, 0x80, 0x80, 0x80});
                break;
            default:
                damaged[at] = static_cast<uint8_t>(random());
            }
            SCOPED_TRACE(testing::Message() << "damage " << damage << " at " << at);
            // Whatever the damage, the scan and the boxed decode must refuse exactly when the
            // plain decode does, and agree when it succeeds.
            ExpectScanAgrees(WithHeader(damaged, flags), shape.n);
        }
    }
}

TEST(CompressedFeatureEnvelopeScan, RefusesMissingArguments)
{
    ENVELOPE box;
    Feature none(new FEATURE_STRUCT{});
    EXPECT_EQ(ves_feature_scan_envelope(nullptr, &box), ZE_NULL_POINTER);
    EXPECT_EQ(ves_feature_scan_envelope(none.get(), &box), ZE_NULL_POINTER);
    Feature f = Received(WithHeader({}, 0), 0);
    EXPECT_EQ(ves_feature_scan_envelope(f.get(), nullptr), ZE_NULL_POINTER);
    // A negative count is invalid even with a well-formed empty buffer.
    Feature negative = Received(WithHeader({}, 0), -1);
    EXPECT_EQ(ves_feature_scan_envelope(negative.get(), &box), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(ves_feature_uncompress_boxed(f.get(), nullptr), ZE_NULL_POINTER);
    POINT first;
    EXPECT_EQ(ves_feature_first_point(nullptr, &first), ZE_NULL_POINTER);
    EXPECT_EQ(ves_feature_first_point(f.get(), nullptr), ZE_NULL_POINTER);
    // A zero-point feature has no first point to read, which is an invalid argument rather than a
    // null pointer.
    EXPECT_EQ(ves_feature_first_point(f.get(), &first), ZE_INVALID_ARGUMENT); // no point
}

} // namespace envelope_scan

} // namespace
