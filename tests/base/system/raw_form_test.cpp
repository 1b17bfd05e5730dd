// The raw forms over a byte transport that keeps each write as a piece of its
// own and lets a read take from one piece only, as the memory transports do:
// every writer's pieces must be read back by its reader piece by piece, and
// texts longer than their wire room go as one terminated piece. A feature's
// envelope keeps its four sides.
#include "base/system/raw_form_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/util/ve_anno.h"
#include "base/util/ve_compress.h"
#include "base/util/zel_errors.h"
#include "mox/mox.h"

namespace
{

// Writes are kept as pieces; a read takes from the current piece only and
// fails when it asks for more than that piece still holds.
struct Pieces {
    // Each write becomes one vector here, kept in write order; the front vector is the piece
    // currently being read.
    std::deque<std::vector<uint8_t>> pieces;
    // Offset into the front piece. It goes back to 0 whenever that piece is used up and popped.
    size_t at = 0;

    // Copies the n bytes into a new piece and always reports success, so a value written in two
    // calls leaves two separate pieces.
    static int32_t write(RAW_IO *io, const void *src, size_t n)
    {
        auto *p = static_cast<Pieces *>(io->ctx);
        const auto *b = static_cast<const uint8_t *>(src);
        p->pieces.emplace_back(b, b + n);
        return 0;
    }
    static int32_t read(RAW_IO *io, void *dst, size_t n)
    {
        auto *p = static_cast<Pieces *>(io->ctx);
        // A read may not cross into the next piece. For example, after two 4-byte writes, a read
        // of 4 succeeds but a single read of 8 fails, because the front piece holds only 4.
        if (p->pieces.empty() || p->pieces.front().size() - p->at < n)
            return -1;
        std::memcpy(dst, p->pieces.front().data() + p->at, n);
        p->at += n;
        // Dropping a finished piece makes the next read start on the next piece, and leaves the
        // queue empty once every byte has been taken.
        if (p->at == p->pieces.front().size()) {
            p->pieces.pop_front();
            p->at = 0;
        }
        return 0;
    }
    // Every RAW_IO made here points at the same queue, so a writer's handle and a reader's handle
    // share it. The other fields start zeroed.
    RAW_IO io()
    {
        RAW_IO r = {};
        r.ctx = this;
        r.read = read;
        r.write = write;
        return r;
    }
};

// Builds a reference with xyunits 1000 and its own strdup copy of text; a null text leaves srtext
// null. The caller releases it with MoxCoordRefFree.
COORDREF *S_coordref(const char *text)
{
    COORDREF *c = nullptr;
    EXPECT_EQ(MoxCoordRefCreate(&c), 0);
    c->xyunits = 1000;
    c->srtext = text != nullptr ? strdup(text) : nullptr;
    return c;
}

} // namespace

// Each case writes one raw form and then reads it back through a fresh piece queue. A reader that
// takes the bytes in a different split from its writer fails or leaves pieces behind.
TEST(RawFormPieces, EveryReaderTakesItsWritersPieces)
{
    COORDREF *ref = S_coordref("a reference text");
    LAYER layer = {};
    layer.layer_id = 3;
    layer.coordref = ref;

    POINT points[3] = {{1, 2}, {3, 4}, {5, 6}};
    int32_t z[3] = {7, 8, 9};
    FEATURE_STRUCT shape = {};
    shape.num_points = 3;
    shape.allocated_points = 3;
    shape.points = points;
    shape.z_values = z;
    shape.coordref = ref;
    VE_FILTER filter = {};
    filter.filter_type = VE_SHAPE_FILTER;
    filter.shape = &shape;
    filter.search_method = SM_CBM;
    char relation[] = "T*F**F***";
    filter.relation = relation;

    FEATURE_STRUCT compressed = {};
    compressed.num_points = 3;
    compressed.allocated_points = 3;
    compressed.points = points;
    // The annotation is created and the feature compressed with the anno mask before any writing.
    // The points stay borrowed from the local array.
    ASSERT_EQ(VES_anno_create(&compressed.anno), 0);
    std::strcpy(compressed.anno->text, "anno");
    ASSERT_EQ(VES_feature_compress(&compressed, VE_SHAPE_MASK_ANNO), 0);

    uint8_t lineage[3] = {2, 0x01, 0x02};
    STATE state = {};
    state.lineage = lineage;

    // Forty characters is more than the name's wire room; the reader below expects exactly the
    // first 32 to arrive.
    std::string long_name(40, 'n');
    char *names[] = {long_name.data()};
    char value[] = "v";
    char *values[] = {value};
    LOCATOR locator = {};
    locator.property_count = 1;
    locator.property_names = names;
    locator.property_values = values;

    char t[] = "roads", col[] = "a";
    char *tables[] = {t}, *columns[] = {col};
    VE_SQL_CONSTRUCT construct = {1, tables, nullptr};
    VE_QUERYINFO query = {0, 1, columns, &construct, 4, nullptr, 0, nullptr, nullptr, 0};

    int32_t order[] = {1};
    DB_INDEX_DEF index = {1, columns, "ix", 0, order};
    int16_t shorts[2] = {1, 2};
    RASTERCOLUMN column = {};
    column.coordref = ref;

    // Writers and readers capture the locals by reference. Each reader frees whatever it received,
    // whether or not the read succeeded.
    struct Case {
        const char *what;
        std::function<int32_t(RAW_IO *)> write, read;
    } cases[] = {
        {"layer", [&](RAW_IO *io) { return raw_write_layer(io, &layer, 0); },
         [&](RAW_IO *io) {
             LAYER got = {};
             int32_t rc = raw_read_layer(io, &got, 0);
             // The read allocates its own coordref, separate from ref, so it is freed here.
             MoxCoordRefFree(got.coordref);
             return rc;
         }},
        {"filters", [&](RAW_IO *io) { return raw_write_filter_array(io, 1, &filter, 0); },
         [&](RAW_IO *io) {
             int16_t n = 0;
             VE_FILTER *got = nullptr;
             int32_t rc = raw_read_filter_array(io, &n, &got, 0);
             // The array and count come from the read; the matching free releases both.
             raw_filter_array_free(n, got);
             return rc;
         }},
        {"compressed feature",
         [&](RAW_IO *io) { return raw_write_compressed_feature(io, &compressed); },
         [&](RAW_IO *io) {
             FEATURE_STRUCT got = {};
             int32_t rc = raw_read_compressed_feature(io, &got);
             // Releases what the compressed read allocated into got.
             VES_comp_feature_free(&got);
             return rc;
         }},
        {"state", [&](RAW_IO *io) { return raw_write_state_list(io, &state, 1); },
         [&](RAW_IO *io) {
             STATE got = {};
             int32_t n = 0;
             int32_t rc = raw_read_state_list(io, &got, 1, &n);
             // The lineage bytes read back are allocated for got and released with free.
             std::free(got.lineage);
             return rc;
         }},
        {"locator", [&](RAW_IO *io) { return raw_write_locator(io, &locator); },
         [&](RAW_IO *io) {
             LOCATOR got = {};
             int32_t rc = raw_read_locator(io, &got);
             // The name is checked only on success, because a failed read may leave property_names
             // unset.
             if (rc == 0) {
                 EXPECT_EQ(std::string(got.property_names[0]), std::string(32, 'n'));
             }
             std::free(got.property_names);
             std::free(got.property_values);
             return rc;
         }},
        {"query", [&](RAW_IO *io) { return raw_write_queryinfo(io, &query); },
         [&](RAW_IO *io) {
             VE_QUERYINFO got = {};
             int32_t rc = raw_read_queryinfo(io, &got);
             raw_queryinfo_clear(&got);
             return rc;
         }},
        {"index", [&](RAW_IO *io) { return raw_write_index_def(io, 1, &index); },
         [&](RAW_IO *io) {
             int16_t n = 0;
             DB_INDEX_DEF *got = nullptr;
             int32_t rc = raw_read_index_def(io, &n, &got);
             raw_index_def_free(n, got);
             return rc;
         }},
        {"raster column", [&](RAW_IO *io) { return raw_write_rastercolumn(io, &column); },
         [&](RAW_IO *io) {
             RASTERCOLUMN got = {};
             int32_t rc = raw_read_rastercolumn(io, &got);
             MoxCoordRefFree(got.coordref);
             return rc;
         }},
        {"short array and blob",
         [&](RAW_IO *io) {
             int32_t rc = raw_write_short_array(io, 2, shorts);
             // The blob goes straight after the short array, so the reader must take the array's
             // pieces first and the blob's after.
             return rc != 0 ? rc : raw_write_blob_seg(io, "xyz", 3, 1);
         },
         [&](RAW_IO *io) {
             int16_t n, got[2];
             char blob[3];
             int32_t length, last;
             int32_t rc = raw_read_short_array(io, &n, got, 2);
             // The blob is read into a 3-byte buffer, the same size as the "xyz" that was written.
             return rc != 0 ? rc : raw_read_blob_seg(io, blob, 3, &length, &last);
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh queue per case keeps one case's leftover pieces from reaching the next reader.
        Pieces pieces;
        RAW_IO out = pieces.io(), in = pieces.io();
        ASSERT_EQ(c.write(&out), ZE_SUCCESS);
        EXPECT_EQ(c.read(&in), ZE_SUCCESS);
        // An empty queue shows the reader took every piece its writer made, and no more.
        EXPECT_TRUE(pieces.pieces.empty());
        // The two handles keep separate moved tallies, and a correct round trip leaves them equal.
        EXPECT_EQ(in.moved, out.moved);
    }
    compressed.points = nullptr; // the test's own array
    // Releases the annotation and compressed data made before the cases; nulling points first
    // keeps the stack array out of it.
    VES_comp_feature_free(&compressed);
    // ref is shared by the layer, the shape and the raster column, so it is freed once, after
    // every case.
    MoxCoordRefFree(ref);
}

// A feature's envelope keeps each of its four sides through the raw form,
// whichever way the sides differ.
TEST(RawFormFeature, EachEnvelopeSideSurvivesTheRoundTrip)
{
    // The boxes cover small positives, all negatives, the int32 extremes, and values past 2^16 and
    // 2^24, so a side narrowed or swapped on the wire shows as a mismatch.
    const ENVELOPE boxes[] = {
        {1, 2, 3, 4},
        {-40, -30, -20, -10},
        {INT32_MIN, -1, 0, INT32_MAX},
        {70000, 65536, 16777216, 2000000000},
    };
    for (const ENVELOPE &box : boxes) {
        // minx differs in every box, so it names the failing case.
        SCOPED_TRACE(box.minx);
        // The two points sit at opposite corners of the box, so the points and the envelope agree.
        POINT points[2] = {{box.minx, box.miny}, {box.maxx, box.maxy}};
        FEATURE_STRUCT sent = {};
        sent.feature_id = 12;
        sent.entity_type = VE_ENTITY_LINE;
        sent.num_points = 2;
        sent.allocated_points = 2;
        sent.points = points;
        sent.envelope = box;
        Pieces wire;
        // One handle both writes and reads, over the same queue.
        RAW_IO io = wire.io();
        ASSERT_EQ(raw_writef(&io, &sent), 0);
        FEATURE_STRUCT got = {};
        ASSERT_EQ(raw_readf(&io, &got, 1), 0);
        EXPECT_EQ(got.envelope.minx, box.minx);
        EXPECT_EQ(got.envelope.miny, box.miny);
        EXPECT_EQ(got.envelope.maxx, box.maxx);
        EXPECT_EQ(got.envelope.maxy, box.maxy);
        EXPECT_EQ(got.feature_id, 12);
        EXPECT_TRUE(wire.pieces.empty());
        // raw_readf allocated these arrays for got; free ignores any that stayed null.
        std::free(got.points);
        std::free(got.z_values);
        std::free(got.measures);
    }
}
