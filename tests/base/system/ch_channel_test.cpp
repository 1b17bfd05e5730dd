// The channel object over loopback TCP: every read and write member reaches
// its socket transport twin (the same bytes written, exactly the twin's form
// consumed), the old-release selection of the older forms, creation and
// refusal by type, and the freeing rule of received index definitions.
#include "base/system/ch_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/system/ch_channel_internal.h"
#include "base/system/ch_command.h"
#include "base/system/raw_form_internal.h"
#include "base/system/shm_channel_internal.h"
#include "base/system/so_channel_internal.h"
#include "base/util/ve_raster_internal.h"
#include "base/util/zel_errors.h"
#include "mox/mox.h"
#include "platform/plat_socket_internal.h"
#include "tests/base/system/so_fixture.h"

// Each test talks to its peer within the watchdog's limit or fails.
ZEL_WATCH_EVERY_TEST();

namespace
{

using so_test::Bytes;

// Written after a record on the stream under test; reading it back unchanged shows that the member
// before it took exactly its record's bytes, since a read that took too few or too many would
// leave the next long out of step.
constexpr int32_t kSentinel = 0x5A5A1234;

// A connected loopback pair: a channel on each end, and a plain socket
// transport on end a that writes the twin forms.
struct Ends {
    // Descriptors of the two socket ends, -1 until connect_pair fills them; the channels and the
    // watchdog are given their addresses, not their values, so these fields must stay where they
    // are for the object's lifetime.
    int a = -1, b = -1;
    // Two channels of one type and release, one on each socket; the tests write on ch_a and read
    // on ch_b.
    CH_CHANNEL *ch_a = nullptr, *ch_b = nullptr;
    // A plain transport on the same socket as ch_a, so the bytes it writes reach end b on the same
    // stream; the tests use it only after ch_a's bytes are flushed and drained, so the two writers
    // never interleave.
    SO_CHANNEL *so_a = nullptr;
    // A read that takes a wrong form waits for bytes that never come: it
    // fails after a while instead of hanging the test.
    zel_test::PeerWatchdog watchdog{&a, &b};

    // old is passed to both channels as their release flag; type defaults to a socket channel, and
    // the XDR round-trip test passes CH_TYPE_XDR.
    explicit Ends(int32_t old, uint32_t type = CH_TYPE_SOCKET)
    {
        // The pair must exist before the channels are made, since CH_create takes the address of
        // each descriptor.
        so_test::connect_pair(&a, &b);
        // A five-second receive limit on end b, so a blocking receive there returns instead of
        // waiting forever when a read member expects more bytes than were sent.
        timeval limit = {5, 0};
        setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ch_a = CH_create(type, old, &a);
        ch_b = CH_create(type, old, &b);
        so_a = SO_create(&a, 4096, 8192);
        // EXPECT rather than ASSERT: a constructor cannot leave the test early, so a failed
        // creation shows here and the member calls on the null channel fail afterwards.
        EXPECT_NE(ch_a, nullptr);
        EXPECT_NE(ch_b, nullptr);
    }
    ~Ends()
    {
        // The watchdog is stopped before anything it watches is torn down.
        watchdog.stop();
        // Channels are destroyed before their sockets are closed, since destroying a socket
        // channel sends what it still held back (DataWaitingAndDestroySendsWhatIsPending); a test
        // that destroyed one itself sets the field to null, which CH_destroy accepts.
        CH_destroy(ch_a);
        CH_destroy(ch_b);
        SO_destroy(so_a);
        plat_socket_close(a);
        plat_socket_close(b);
    }
    // Copies are deleted because the channels and the watchdog hold addresses of this object's
    // fields; a copy would leave two objects closing the same descriptors.
    Ends(const Ends &) = delete;
    Ends &operator=(const Ends &) = delete;

    // Whatever has reached end b, read past its channel. A flush has sent
    // everything before this is called, and loopback hands it over at once.
    // Loopback hands over a flush in pieces on a busy machine: wait long for
    // the first byte and for what the caller knows is due, briefly for more.
    Bytes drain_b(size_t due = 0)
    {
        // The loop waits 5000 ms while nothing has arrived or fewer than due bytes have, then only
        // 10 ms for each further piece; with due 20, a first piece of 12 bytes still gets the long
        // wait, and once 20 are in, a quiet 10 ms ends the drain. A receive of zero or an error
        // also ends it.
        Bytes got;
        // Each receive takes up to 64 KiB into this stack block before it is appended.
        uint8_t block[65536];
        while (plat_socket_poll(b, PLAT_SOCKET_READABLE,
                                got.empty() || got.size() < due ? 5000 : 10) > 0) {
            ssize_t n = plat_socket_recv(b, block, sizeof block);
            if (n <= 0)
                break;
            got.insert(got.end(), block, block + n);
        }
        return got;
    }
};

// A fresh coordinate reference from MoxCoordRefCreate with xyunits 1000, a strdup copy of text and
// the given srid; the coordinate reference reader passes one made with other values so the test
// sees them overwritten.
COORDREF *S_coordref(const char *text, int32_t srid)
{
    COORDREF *c = nullptr;
    EXPECT_EQ(MoxCoordRefCreate(&c), 0);
    c->xyunits = 1000.0;
    c->srtext = strdup(text);
    c->srid = srid;
    return c;
}

// One sample of every record a member carries.
struct Samples {
    // One coordinate reference shared by pointer by the layer, the layer list, the raster column
    // and both spatial references, freed once by the destructor.
    COORDREF *coordref = S_coordref("sample", 4326);
    LAYER layer = {};
    LAYER layers[2] = {};
    FEATURE_STRUCT feature = {};
    POINT points[2] = {{1, 2}, {3, 4}};
    // Initialized in the member order of DB_COLUMN_DEF; the column definitions reader checks
    // rowid_kind, which is DB_ROWID_ENGINE here.
    DB_COLUMN_DEF column = {"id", VE_INTEGER, 4, 0, 0, DB_ROWID_ENGINE};
    VE_FILTER filter = {};
    char column_name[3] = "id";
    char *column_names[1] = {column_name};
    int32_t order[1] = {DB_INDEX_ASCENDING};
    // One indexed column: column_names points at the one-entry array holding column_name, and
    // order at its ascending order.
    DB_INDEX_DEF index = {1, column_names, "id_ix", 1, order};
    VE_INPUT_DESC desc = {VE_STRING, 30};
    char table[7] = "roads";
    char *tables[1] = {table};
    char where[6] = "a = 1";
    // One table and a where text; the reader checks that "a = 1" comes back.
    VE_SQL_CONSTRUCT construct = {1, tables, where};
    VE_QUERYINFO query = {};
    // The release record written by the release member; its description is what the reader checks
    // in both releases.
    RELEASE release = {8, 1, 1, "sample release", 81100};
    // The date member's sample; the reader checks only tm_year, 106 here.
    VE_DATE date = {1, 2, 3, 4, 5, 106, 6, 100, 0};
    ENVELOPE envelope = {1, 2, 3, 4};
    int32_t ids[3] = {7, 8, 9};
    double doubles[2] = {0.5, -2};
    int16_t shorts[2] = {3, -4};
    VE_SPIDX_STATS si_stats = {};
    VE_LAYER_STATS layer_stats = {};
    VE_LAYER_LOCKS layer_locks[2] = {};
    METADATA metadata[2] = {};
    REGISTRATION registrations[2] = {};
    RASTERCOLUMN raster_column = {};
    RASTERBAND bands[2] = {};
    RASTER raster = {};
    RASTERATTR attr = {};
    int32_t band_numbers[2] = {1, 3};
    RASCONSTRAINT constraint = {};
    STATE states[2] = {};
    VERSION versions[2] = {};
    LOGFILE logfiles[2] = {};
    VE_TABLE_LOCK table_locks[2] = {};
    VE_VERSION_LOCK version_locks[2] = {};
    VE_SPATIALREF spatialrefs[2] = {};
    LOCATOR locators[2] = {};
    VE_OBJECT_LOCK object_locks[2] = {};

    // Sets the fields the read members check (layer_id 42, filter id 77, metadata record 3,
    // registration 12, raster 6, states and versions 4 and 9, srid 4326); everything else stays
    // zero.
    Samples()
    {
        layer.layer_id = 42;
        std::strcpy(layer.table_name, "roads");
        layer.coordref = coordref;
        // Both list entries are copies of the layer and so point at the same coordinate reference.
        layers[0] = layers[1] = layer;
        feature.feature_id = 5;
        feature.entity_type = VE_ENTITY_LINE;
        // The feature owns no points: it points at the two-entry points member, with num_points
        // and allocated_points both 2.
        feature.num_points = feature.allocated_points = 2;
        feature.points = points;
        std::strcpy(filter.table_name, "roads");
        filter.filter_type = VE_ID_FILTER;
        filter.id = 77;
        filter.search_method = SM_AI;
        metadata[0].record_id = 3;
        registrations[1].registration_id = 12;
        raster_column.coordref = coordref;
        raster.raster_id = 6;
        constraint.band_count = 2;
        constraint.band_numbers = band_numbers;
        states[0].state_id = 4;
        versions[1].state_id = 9;
        spatialrefs[0].srid = 4326;
        spatialrefs[0].coordref = spatialrefs[1].coordref = coordref;
    }
    ~Samples()
    {
        // The single free of the shared coordinate reference; the records above only point at it,
        // so Samples must outlive every use of them.
        MoxCoordRefFree(coordref);
    }
};

// A received layer or spatial reference that got a coordinate reference.
template <typename T> void S_free_refs(T *records, int32_t count)
{
    // Frees the coordinate reference of each of count records, including slots a list read did not
    // fill, which the callers zero-initialize.
    for (int32_t i = 0; i < count; i++)
        MoxCoordRefFree(records[i].coordref);
}

// One member pair: the channel's write, its transport twin (the old form
// where the channel is to choose it), and the channel's read, which frees
// what it received.
struct Member {
    // The label printed by SCOPED_TRACE and the key into the trace test's table of headings.
    const char *name;
    // Writes the sample through a channel member; on a socket channel it stays buffered until a
    // flush.
    std::function<int32_t(CH_CHANNEL *)> write;
    // Writes the same sample through the SO_ transport; old selects the older SO_ form for the
    // records that have one and is ignored by the others.
    std::function<int32_t(SO_CHANNEL *, bool old)> twin;
    // Reads one record through the channel, checks a field that shows it arrived, frees what the
    // read allocated and returns the read's result.
    std::function<int32_t(CH_CHANNEL *)> read;
};

// The lambdas capture s by reference, so the returned list is usable only while s lives; the
// list's order is also the order records travel in the memory-transport and trace tests.
std::vector<Member> S_members(Samples &s)
{
    return {
        {"long", [](CH_CHANNEL *c) { return CH_write_long(c, -2); },
         [](SO_CHANNEL *o, bool) { return SO_write_long(o, -2); },
         [](CH_CHANNEL *c) {
             int32_t v = 0;
             int32_t rc = CH_read_long(c, &v);
             EXPECT_EQ(v, -2);
             return rc;
         }},
        {"ulong", [](CH_CHANNEL *c) { return CH_write_ulong(c, 4000000000u); },
         [](SO_CHANNEL *o, bool) { return SO_write_ulong(o, 4000000000u); },
         [](CH_CHANNEL *c) {
             uint32_t v = 0;
             int32_t rc = CH_read_ulong(c, &v);
             EXPECT_EQ(v, 4000000000u);
             return rc;
         }},
        {"float", [](CH_CHANNEL *c) { return CH_write_float(c, 0.25f); },
         [](SO_CHANNEL *o, bool) { return SO_write_float(o, 0.25f); },
         [](CH_CHANNEL *c) {
             float v = 0;
             int32_t rc = CH_read_float(c, &v);
             EXPECT_EQ(v, 0.25f);
             return rc;
         }},
        {"lfloat", [](CH_CHANNEL *c) { return CH_write_lfloat(c, -1.5); },
         [](SO_CHANNEL *o, bool) { return SO_write_lfloat(o, -1.5); },
         [](CH_CHANNEL *c) {
             double v = 0;
             int32_t rc = CH_read_lfloat(c, &v);
             EXPECT_EQ(v, -1.5);
             return rc;
         }},
        {"short", [](CH_CHANNEL *c) { return CH_write_short(c, -3); },
         [](SO_CHANNEL *o, bool) { return SO_write_short(o, -3); },
         [](CH_CHANNEL *c) {
             int16_t v = 0;
             int32_t rc = CH_read_short(c, &v);
             EXPECT_EQ(v, -3);
             return rc;
         }},
        {"pt3d", [](CH_CHANNEL *c) { return CH_write_pt3d(c, 1, -2, 3); },
         [](SO_CHANNEL *o, bool) { return SO_write_pt3d(o, 1, -2, 3); },
         [](CH_CHANNEL *c) {
             int32_t x = 0, y = 0, z = 0;
             int32_t rc = CH_read_pt3d(c, &x, &y, &z);
             // The three values folded into one number: 1, -2 and 3 give 100 - 20 + 3 = 83, so a
             // swapped or lost coordinate changes it.
             EXPECT_EQ(x * 100 + y * 10 + z, 100 - 20 + 3);
             return rc;
         }},
        {"envelope", [&](CH_CHANNEL *c) { return CH_write_envp(c, &s.envelope); },
         [&](SO_CHANNEL *o, bool) { return SO_write_envp(o, &s.envelope); },
         [](CH_CHANNEL *c) {
             ENVELOPE e = {};
             int32_t rc = CH_read_envp(c, &e);
             EXPECT_EQ(e.maxy, 4);
             return rc;
         }},
        {"date", [&](CH_CHANNEL *c) { return CH_write_date(c, &s.date); },
         [&](SO_CHANNEL *o, bool) { return SO_write_date(o, &s.date); },
         [](CH_CHANNEL *c) {
             VE_DATE d = {};
             int32_t rc = CH_read_date(c, &d);
             EXPECT_EQ(d.tm_year, 106);
             return rc;
         }},
        {"feature ids", [&](CH_CHANNEL *c) { return CH_write_fid_array(c, s.ids, 3); },
         [&](SO_CHANNEL *o, bool) { return SO_write_fid_array(o, s.ids, 3); },
         [](CH_CHANNEL *c) {
             int32_t got[3] = {};
             int32_t rc = CH_read_fid_array(c, got, 3);
             EXPECT_EQ(got[2], 9);
             return rc;
         }},
        {"double array", [&](CH_CHANNEL *c) { return CH_write_lfloat_array(c, s.doubles, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_lfloat_array(o, s.doubles, 2); },
         [](CH_CHANNEL *c) {
             double got[2] = {};
             int32_t rc = CH_read_lfloat_array(c, got, 2);
             EXPECT_EQ(got[1], -2);
             return rc;
         }},
        {"block", [](CH_CHANNEL *c) { return CH_write_block(c, "abcde", 5); },
         [](SO_CHANNEL *o, bool) { return SO_write_block(o, "abcde", 5); },
         [](CH_CHANNEL *c) {
             char got[5] = {};
             int32_t rc = CH_read_block(c, got, 5);
             EXPECT_EQ(std::string(got, 5), "abcde");
             return rc;
         }},
        {"short array", [&](CH_CHANNEL *c) { return CH_write_short_array(c, 2, s.shorts); },
         [&](SO_CHANNEL *o, bool) { return SO_write_short_array(o, 2, s.shorts); },
         [](CH_CHANNEL *c) {
             int16_t count = 0, got[4] = {};
             int32_t rc = CH_read_short_array(c, &count, got, 4);
             EXPECT_EQ(count, 2);
             EXPECT_EQ(got[1], -4);
             return rc;
         }},
        {"string", [](CH_CHANNEL *c) { return CH_write_string(c, "roads"); },
         [](SO_CHANNEL *o, bool) { return SO_write_string(o, "roads"); },
         [](CH_CHANNEL *c) {
             char got[16] = "x";
             // The buffer starts with "x" so an empty or missing read cannot pass as "roads".
             int32_t rc = CH_read_string(c, got, sizeof got);
             EXPECT_STREQ(got, "roads");
             return rc;
         }},
        {"dynamic string", [](CH_CHANNEL *c) { return CH_write_dynamic_string(c, "rivers"); },
         [](SO_CHANNEL *o, bool) { return SO_write_dynamic_string(o, "rivers"); },
         [](CH_CHANNEL *c) {
             char *got = nullptr;
             int32_t rc = CH_read_dynamic_string(c, &got);
             EXPECT_STREQ(got, "rivers");
             // The dynamic string is allocated by the read, so the caller frees it.
             std::free(got);
             return rc;
         }},
        {"blob segment", [](CH_CHANNEL *c) { return CH_write_blob_seg(c, "xyz", 3, 1); },
         [](SO_CHANNEL *o, bool) { return SO_write_blob_seg(o, "xyz", 3, 1); },
         [](CH_CHANNEL *c) {
             char got[8] = {};
             int32_t length = 0, last = 0;
             int32_t rc = CH_read_blob_seg(c, got, sizeof got, &length, &last);
             // Length and last flag folded together: 3 bytes with last set give 3 * 10 + 1 = 31.
             EXPECT_EQ(length * 10 + last, 31);
             return rc;
         }},
        {"blob end", [](CH_CHANNEL *c) { return CH_write_blob_end(c, 3, 1); },
         [](SO_CHANNEL *o, bool) { return SO_write_blob_end(o, 3, 1); },
         [](CH_CHANNEL *c) { return CH_read_blob_end(c, 3, 1); }},
        // The release is always written in the current form; only the read
        // of an old-release channel takes the older one.
        {"release", [&](CH_CHANNEL *c) { return CH_write_release(c, &s.release); },
         [&](SO_CHANNEL *o, bool) { return SO_write_release(o, &s.release); },
         [](CH_CHANNEL *c) {
             RELEASE got = {};
             // An old-release socket channel reads the release in the older 80-byte form
             // (OldReleaseFormsAndSizes), while every writer sends the current one; so such a
             // channel's record is read through its SO_ end directly, and every other channel's
             // through its own member.
             int32_t rc = ch_get_old_release_flag(c) && !ch_is_xdr_channel(c)
                              ? SO_read_release(static_cast<SO_CHANNEL *>(c->end), &got)
                              : CH_read_release(c, &got);
             EXPECT_STREQ(got.description, "sample release");
             return rc;
         }},
        {"feature", [&](CH_CHANNEL *c) { return CH_writef(c, &s.feature); },
         [&](SO_CHANNEL *o, bool) { return SO_writef(o, &s.feature); },
         [](CH_CHANNEL *c) {
             FEATURE_STRUCT got = {};
             // The points array that comes back is allocated by the read and freed here.
             int32_t rc = CH_readf(c, &got, 1);
             EXPECT_EQ(got.num_points, 2);
             if (got.points != nullptr) {
                 EXPECT_EQ(got.points[1].y, 4);
             }
             std::free(got.points);
             return rc;
         }},
        {"coordinate reference", [&](CH_CHANNEL *c) { return CH_write_coordref(c, s.coordref); },
         [&](SO_CHANNEL *o, bool old) {
             return old ? SO_write_coordref_old(o, s.coordref) : SO_write_coordref(o, s.coordref);
         },
         [](CH_CHANNEL *c) {
             // The target starts as "mine" with srid 1, so the checks see values the read wrote.
             COORDREF *got = S_coordref("mine", 1);
             int32_t rc = CH_read_coordref(c, got);
             EXPECT_STREQ(got->srtext, "sample");
             // An old-release channel is expected to give srid 0, a current one the written 4326.
             EXPECT_EQ(got->srid, ch_get_old_release_flag(c) ? 0 : 4326);
             MoxCoordRefFree(got);
             return rc;
         }},
        {"layer", [&](CH_CHANNEL *c) { return CH_write_layer(c, &s.layer); },
         [&](SO_CHANNEL *o, bool old) {
             return old ? SO_write_layer_old(o, &s.layer) : SO_write_layer(o, &s.layer);
         },
         [](CH_CHANNEL *c) {
             LAYER got = {};
             int32_t rc = CH_read_layer(c, &got);
             EXPECT_EQ(got.layer_id, 42);
             // The received layer got a coordinate reference of its own, freed here.
             S_free_refs(&got, 1);
             return rc;
         }},
        {"layer list", [&](CH_CHANNEL *c) { return CH_write_layer_list(c, s.layers, 2); },
         [&](SO_CHANNEL *o, bool old) {
             return old ? SO_write_layer_list_old(o, s.layers, 2)
                        : SO_write_layer_list(o, s.layers, 2);
         },
         [](CH_CHANNEL *c) {
             LAYER got[3] = {};
             int32_t count = 0;
             // Three slots for two records: count must come back as 2, and all three slots are
             // passed to S_free_refs.
             int32_t rc = CH_read_layer_list(c, got, 3, &count);
             EXPECT_EQ(count, 2);
             S_free_refs(got, 3);
             return rc;
         }},
        {"SQL construct", [&](CH_CHANNEL *c) { return CH_write_construct(c, &s.construct); },
         [&](SO_CHANNEL *o, bool) { return SO_write_construct(o, &s.construct); },
         [](CH_CHANNEL *c) {
             VE_SQL_CONSTRUCT got = {};
             int32_t rc = CH_read_construct(c, &got);
             EXPECT_STREQ(got.where, "a = 1");
             // The construct's received parts are released by raw_construct_clear.
             raw_construct_clear(&got);
             return rc;
         }},
        {"column definitions", [&](CH_CHANNEL *c) { return CH_write_column_def(c, 1, &s.column); },
         [&](SO_CHANNEL *o, bool old) {
             return old ? SO_write_column_def_old(o, 1, &s.column)
                        : SO_write_column_def(o, 1, &s.column);
         },
         [](CH_CHANNEL *c) {
             int16_t count = 0;
             DB_COLUMN_DEF *got = nullptr;
             int32_t rc = CH_read_column_def(c, &count, &got);
             EXPECT_EQ(count, 1);
             if (got != nullptr) {
                 // The old-release read is expected to give DB_ROWID_NONE, the current one the
                 // written DB_ROWID_ENGINE.
                 EXPECT_EQ(got[0].rowid_kind,
                           ch_get_old_release_flag(c) ? DB_ROWID_NONE : DB_ROWID_ENGINE);
             }
             std::free(got);
             return rc;
         }},
        {"spatial filters", [&](CH_CHANNEL *c) { return CH_write_filter_array(c, 1, &s.filter); },
         [&](SO_CHANNEL *o, bool old) {
             return old ? SO_write_filter_array_old(o, 1, &s.filter)
                        : SO_write_filter_array(o, 1, &s.filter);
         },
         [](CH_CHANNEL *c) {
             int16_t count = 0;
             VE_FILTER *got = nullptr;
             int32_t rc = CH_read_filter_array(c, &count, &got);
             EXPECT_EQ(count, 1);
             if (got != nullptr) {
                 EXPECT_EQ(got[0].id, 77);
             }
             // The received filter array is released by raw_filter_array_free with the count it
             // came with.
             raw_filter_array_free(count, got);
             return rc;
         }},
        {"query info", [&](CH_CHANNEL *c) { return CH_write_queryinfo(c, &s.query); },
         [&](SO_CHANNEL *o, bool) { return SO_write_queryinfo(o, &s.query); },
         [](CH_CHANNEL *c) {
             VE_QUERYINFO got = {};
             int32_t rc = CH_read_queryinfo(c, &got);
             raw_queryinfo_clear(&got);
             return rc;
         }},
        {"input descriptors", [&](CH_CHANNEL *c) { return CH_write_input_desc(c, 1, &s.desc); },
         [&](SO_CHANNEL *o, bool) { return SO_write_input_desc(o, 1, &s.desc); },
         [](CH_CHANNEL *c) {
             int16_t count = 0;
             VE_INPUT_DESC *got = nullptr;
             int32_t rc = CH_read_input_desc(c, &count, &got);
             EXPECT_EQ(count, 1);
             std::free(got);
             return rc;
         }},
        {"index definitions", [&](CH_CHANNEL *c) { return CH_write_index_def(c, 1, &s.index); },
         [&](SO_CHANNEL *o, bool) { return SO_write_index_def(o, 1, &s.index); },
         [](CH_CHANNEL *c) {
             int16_t count = 0;
             DB_INDEX_DEF *got = nullptr;
             int32_t rc = CH_read_index_def(c, &count, &got);
             EXPECT_EQ(count, 1);
             // Released by raw_index_def_free; ReceivedIndexDefinitionsFollowTheOneFreeingRule
             // frees the same kind of result by hand.
             raw_index_def_free(count, got);
             return rc;
         }},
        {"spatial-index statistics",
         [&](CH_CHANNEL *c) { return CH_write_ve_si_stats(c, &s.si_stats); },
         [&](SO_CHANNEL *o, bool) { return SO_write_ve_si_stats(o, &s.si_stats); },
         [](CH_CHANNEL *c) {
             VE_SPIDX_STATS got = {};
             return CH_read_ve_si_stats(c, &got);
         }},
        {"layer statistics",
         [&](CH_CHANNEL *c) { return CH_write_ve_layer_stats(c, &s.layer_stats); },
         [&](SO_CHANNEL *o, bool) { return SO_write_ve_layer_stats(o, &s.layer_stats); },
         [](CH_CHANNEL *c) {
             VE_LAYER_STATS got = {};
             return CH_read_ve_layer_stats(c, &got);
         }},
        {"layer locks",
         [&](CH_CHANNEL *c) { return CH_write_ve_layer_locks_list(c, s.layer_locks, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_ve_layer_locks_list(o, s.layer_locks, 2); },
         [](CH_CHANNEL *c) {
             // The destination is left uninitialized; only count is checked.
             VE_LAYER_LOCKS got[2];
             int32_t count = 0;
             int32_t rc = CH_read_ve_layer_locks_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"table locks",
         [&](CH_CHANNEL *c) { return CH_write_ve_table_lock_list(c, s.table_locks, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_ve_table_lock_list(o, s.table_locks, 2); },
         [](CH_CHANNEL *c) {
             VE_TABLE_LOCK got[2];
             int32_t count = 0;
             int32_t rc = CH_read_ve_table_lock_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"version locks",
         [&](CH_CHANNEL *c) { return CH_write_ve_version_lock_list(c, s.version_locks, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_ve_version_lock_list(o, s.version_locks, 2); },
         [](CH_CHANNEL *c) {
             VE_VERSION_LOCK got[2];
             int32_t count = 0;
             int32_t rc = CH_read_ve_version_lock_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"object lock", [&](CH_CHANNEL *c) { return CH_write_object_lock(c, s.object_locks); },
         [&](SO_CHANNEL *o, bool) { return SO_write_object_lock(o, s.object_locks); },
         [](CH_CHANNEL *c) {
             VE_OBJECT_LOCK got;
             return CH_read_object_lock(c, &got);
         }},
        {"object lock list",
         [&](CH_CHANNEL *c) { return CH_write_object_lock_list(c, s.object_locks, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_object_lock_list(o, s.object_locks, 2); },
         [](CH_CHANNEL *c) {
             VE_OBJECT_LOCK got[2];
             int32_t count = 0;
             int32_t rc = CH_read_object_lock_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"metadata", [&](CH_CHANNEL *c) { return CH_write_metadata(c, s.metadata); },
         [&](SO_CHANNEL *o, bool) { return SO_write_metadata(o, s.metadata); },
         [](CH_CHANNEL *c) {
             METADATA got = {};
             int32_t rc = CH_read_metadata(c, &got);
             EXPECT_EQ(got.record_id, 3);
             return rc;
         }},
        {"metadata list", [&](CH_CHANNEL *c) { return CH_write_metadata_list(c, s.metadata, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_metadata_list(o, s.metadata, 2); },
         [](CH_CHANNEL *c) {
             METADATA got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_metadata_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"registration",
         [&](CH_CHANNEL *c) { return CH_write_registration(c, &s.registrations[1]); },
         [&](SO_CHANNEL *o, bool) { return SO_write_registration(o, &s.registrations[1]); },
         [](CH_CHANNEL *c) {
             REGISTRATION got = {};
             int32_t rc = CH_read_registration(c, &got);
             EXPECT_EQ(got.registration_id, 12);
             return rc;
         }},
        {"registration list",
         [&](CH_CHANNEL *c) { return CH_write_registration_list(c, s.registrations, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_registration_list(o, s.registrations, 2); },
         [](CH_CHANNEL *c) {
             REGISTRATION got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_registration_list(c, got, 2, &count);
             EXPECT_EQ(got[1].registration_id, 12);
             return rc;
         }},
        {"spatial reference", [&](CH_CHANNEL *c) { return CH_write_spatialref(c, s.spatialrefs); },
         [&](SO_CHANNEL *o, bool) { return SO_write_spatialref(o, s.spatialrefs); },
         [](CH_CHANNEL *c) {
             VE_SPATIALREF got = {};
             int32_t rc = CH_read_spatialref(c, &got);
             EXPECT_EQ(got.srid, 4326);
             S_free_refs(&got, 1);
             return rc;
         }},
        {"spatial reference list",
         [&](CH_CHANNEL *c) { return CH_write_spatialref_list(c, s.spatialrefs, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_spatialref_list(o, s.spatialrefs, 2); },
         [](CH_CHANNEL *c) {
             VE_SPATIALREF got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_spatialref_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             S_free_refs(got, 2);
             return rc;
         }},
        {"locator", [&](CH_CHANNEL *c) { return CH_write_locator(c, s.locators); },
         [&](SO_CHANNEL *o, bool) { return SO_write_locator(o, s.locators); },
         [](CH_CHANNEL *c) {
             LOCATOR got = {};
             return CH_read_locator(c, &got);
         }},
        {"locator list", [&](CH_CHANNEL *c) { return CH_write_locator_list(c, s.locators, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_locator_list(o, s.locators, 2); },
         [](CH_CHANNEL *c) {
             LOCATOR got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_locator_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"log file", [&](CH_CHANNEL *c) { return CH_write_logfile(c, s.logfiles); },
         [&](SO_CHANNEL *o, bool) { return SO_write_logfile(o, s.logfiles); },
         [](CH_CHANNEL *c) {
             LOGFILE got = {};
             return CH_read_logfile(c, &got);
         }},
        {"log file list", [&](CH_CHANNEL *c) { return CH_write_logfile_list(c, s.logfiles, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_logfile_list(o, s.logfiles, 2); },
         [](CH_CHANNEL *c) {
             LOGFILE got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_logfile_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"state", [&](CH_CHANNEL *c) { return CH_write_state(c, s.states); },
         [&](SO_CHANNEL *o, bool) { return SO_write_state(o, s.states); },
         [](CH_CHANNEL *c) {
             STATE got = {};
             int32_t rc = CH_read_state(c, &got);
             EXPECT_EQ(got.state_id, 4);
             // The read allocates the state's lineage; the test frees it.
             std::free(got.lineage);
             return rc;
         }},
        {"state list", [&](CH_CHANNEL *c) { return CH_write_state_list(c, s.states, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_state_list(o, s.states, 2); },
         [](CH_CHANNEL *c) {
             STATE got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_state_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"version", [&](CH_CHANNEL *c) { return CH_write_version(c, &s.versions[1]); },
         [&](SO_CHANNEL *o, bool) { return SO_write_version(o, &s.versions[1]); },
         [](CH_CHANNEL *c) {
             VERSION got = {};
             int32_t rc = CH_read_version(c, &got);
             EXPECT_EQ(got.state_id, 9);
             return rc;
         }},
        {"version list", [&](CH_CHANNEL *c) { return CH_write_version_list(c, s.versions, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_version_list(o, s.versions, 2); },
         [](CH_CHANNEL *c) {
             VERSION got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_version_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"raster column", [&](CH_CHANNEL *c) { return CH_write_rastercolumn(c, &s.raster_column); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rastercolumn(o, &s.raster_column); },
         [](CH_CHANNEL *c) {
             RASTERCOLUMN got = {};
             int32_t rc = CH_read_rastercolumn(c, &got);
             // A raster column read is expected to bring a coordinate reference of its own, freed
             // below.
             EXPECT_NE(got.coordref, nullptr);
             S_free_refs(&got, 1);
             return rc;
         }},
        {"raster column list",
         [&](CH_CHANNEL *c) { return CH_write_rastercolumn_list(c, &s.raster_column, 1); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rastercolumn_list(o, &s.raster_column, 1); },
         [](CH_CHANNEL *c) {
             RASTERCOLUMN got[2] = {};
             int32_t count = 0;
             // Two slots for one sent record: count must be 1.
             int32_t rc = CH_read_rastercolumn_list(c, got, 2, &count);
             EXPECT_EQ(count, 1);
             S_free_refs(got, 2);
             return rc;
         }},
        {"raster band", [&](CH_CHANNEL *c) { return CH_write_rasterband(c, s.bands); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rasterband(o, s.bands); },
         [](CH_CHANNEL *c) {
             RASTERBAND got = {};
             return CH_read_rasterband(c, &got);
         }},
        {"raster band list", [&](CH_CHANNEL *c) { return CH_write_rasterband_list(c, s.bands, 2); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rasterband_list(o, s.bands, 2); },
         [](CH_CHANNEL *c) {
             RASTERBAND got[2] = {};
             int32_t count = 0;
             int32_t rc = CH_read_rasterband_list(c, got, 2, &count);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"raster", [&](CH_CHANNEL *c) { return CH_write_raster(c, &s.raster); },
         [&](SO_CHANNEL *o, bool) { return SO_write_raster(o, &s.raster); },
         [](CH_CHANNEL *c) {
             RASTER got = {};
             int32_t rc = CH_read_raster(c, &got);
             EXPECT_EQ(got.raster_id, 6);
             return rc;
         }},
        {"raster attributes", [&](CH_CHANNEL *c) { return CH_write_rasterattr(c, &s.attr); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rasterattr(o, &s.attr); },
         [](CH_CHANNEL *c) {
             RASTERATTR got = {};
             return CH_read_rasterattr(c, &got);
         }},
        {"raster constraint",
         [&](CH_CHANNEL *c) { return CH_write_rasconstraint(c, &s.constraint); },
         [&](SO_CHANNEL *o, bool) { return SO_write_rasconstraint(o, &s.constraint); },
         [](CH_CHANNEL *c) {
             // The read allocates the constraint; ves_raster_constraint_free releases it.
             RASCONSTRAINT *got = nullptr;
             int32_t rc = CH_read_rasconstraint(c, &got);
             if (got != nullptr) {
                 EXPECT_EQ(got->band_numbers[1], 3);
             }
             ves_raster_constraint_free(got);
             return rc;
         }},
    };
}

} // namespace

// Every write member sends exactly what its transport twin sends (the old
// form of the records that have one on an old-release channel), and nothing
// before the flush.
TEST(ChChannelDispatch, WritesSendTheTransportsForm)
{
    // Each release gets a fresh Samples and a fresh socket pair, so one round's bytes cannot reach
    // the other.
    for (int32_t old = 0; old < 2; old++) {
        Samples s;
        Ends e(old);
        for (const Member &m : S_members(s)) {
            SCOPED_TRACE(std::string(m.name) + (old ? ", old release" : ""));
            // Writes one record on the channel.
            ASSERT_EQ(m.write(e.ch_a), ZE_SUCCESS);
            // A zero-timeout poll finds nothing on end b: the write was buffered, not sent.
            EXPECT_EQ(plat_socket_poll(e.b, PLAT_SOCKET_READABLE, 0), 0);
            ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
            // Takes the channel's whole record off end b.
            Bytes sent = e.drain_b();
            // The twin writes the same sample on the same socket, in the older form on an
            // old-release round where the record has one.
            ASSERT_EQ(m.twin(e.so_a, old != 0), ZE_SUCCESS);
            ASSERT_EQ(so_flush(e.so_a), ZE_SUCCESS);
            // The twin's bytes are drained with due set to the channel's size, so a piecewise
            // delivery is waited for; the two byte strings must be equal.
            EXPECT_EQ(sent, e.drain_b(sent.size()));
        }
    }
}

// Every read member takes exactly its transport twin's form (the old form of
// the records that have one on an old-release channel): the value behind it
// is read intact.
TEST(ChChannelDispatch, ReadsTakeTheTransportsForm)
{
    for (int32_t old = 0; old < 2; old++) {
        Samples s;
        Ends e(old);
        for (const Member &m : S_members(s)) {
            SCOPED_TRACE(std::string(m.name) + (old ? ", old release" : ""));
            // The twin's record and the sentinel after it go out in one flush.
            ASSERT_EQ(m.twin(e.so_a, old != 0), ZE_SUCCESS);
            ASSERT_EQ(SO_write_long(e.so_a, kSentinel), ZE_SUCCESS);
            ASSERT_EQ(so_flush(e.so_a), ZE_SUCCESS);
            // The channel member must take exactly the twin's record; a read that took more would
            // wait for bytes that never come and fail on the time limit, and one that took less
            // would misread the sentinel.
            ASSERT_EQ(m.read(e.ch_b), ZE_SUCCESS);
            int32_t behind = 0;
            ASSERT_EQ(CH_read_long(e.ch_b, &behind), ZE_SUCCESS);
            EXPECT_EQ(behind, kSentinel);
        }
    }
}

// Every member over XDR channels: what one end writes the other reads intact,
// each value a record of its own, in both release forms. (A blob segment
// shares its record with the rest of its blob: base/system/xdr_channel_test.)
TEST(ChChannelDispatch, EveryMemberRoundTripsOverXdr)
{
    for (int32_t old = 0; old < 2; old++) {
        Samples s;
        Ends e(old, CH_TYPE_XDR);
        for (const Member &m : S_members(s)) {
            // Skipped here: a blob segment shares its XDR record with the rest of its blob, so it
            // is checked elsewhere.
            if (std::string(m.name) == "blob segment")
                continue;
            SCOPED_TRACE(std::string(m.name) + (old ? ", old release" : ""));
            // Both ends are XDR channels of the same release, so each write is read back by the
            // matching member with the sentinel behind it.
            ASSERT_EQ(m.write(e.ch_a), ZE_SUCCESS);
            ASSERT_EQ(CH_write_long(e.ch_a, kSentinel), ZE_SUCCESS);
            ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
            ASSERT_EQ(m.read(e.ch_b), ZE_SUCCESS);
            int32_t behind = 0;
            ASSERT_EQ(CH_read_long(e.ch_b, &behind), ZE_SUCCESS);
            EXPECT_EQ(behind, kSentinel);
        }
    }
}

// The older release's records: the layer goes as its 448-byte image and the
// 120-byte coordinate reference, the release record still as 112 bytes, and
// an old release read takes 80.
TEST(ChChannelDispatch, OldReleaseFormsAndSizes)
{
    Samples s;
    // One old-release socket pair for all three records.
    Ends e(1);
    // "sample" and its terminator, 7 bytes: the coordinate reference's text as S_coordref set it.
    const size_t text = std::strlen("sample") + 1;
    // Each case names a record, how to write it on ch_a, and the byte count end b must receive:
    // the layer comes to 448 + 120 + 4 + 7 = 579 bytes, the coordinate reference to 120 + 4 + 7 =
    // 131, and the release to 112.
    struct Case {
        const char *what;
        std::function<int32_t()> write;
        size_t size;
    } cases[] = {
        {"layer", [&] { return CH_write_layer(e.ch_a, &s.layer); }, 448 + 120 + 4 + text},
        {"coordinate reference", [&] { return CH_write_coordref(e.ch_a, s.coordref); },
         120 + 4 + text},
        {"release", [&] { return CH_write_release(e.ch_a, &s.release); }, 112},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.write(), ZE_SUCCESS);
        ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
        // drain_b waits for c.size bytes and the count must match exactly, so extra bytes fail as
        // well as missing ones.
        EXPECT_EQ(e.drain_b(c.size).size(), c.size);
    }

    // An 80-byte record in the older release form, written raw through the transport; the bytes
    // beyond the ones listed are zero.
    uint8_t old_release[80] = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 'o', 'l', 'd'};
    ASSERT_EQ(SO_write_block(e.so_a, old_release, sizeof old_release), ZE_SUCCESS);
    ASSERT_EQ(SO_write_long(e.so_a, kSentinel), ZE_SUCCESS);
    ASSERT_EQ(so_flush(e.so_a), ZE_SUCCESS);
    RELEASE got = {};
    // The old-release channel reads the release in the older 80-byte form: the fold major * 100 +
    // minor * 10 + bugfix must give 312 and the description "old", and the sentinel read after
    // shows exactly 80 bytes were taken.
    ASSERT_EQ(CH_read_release(e.ch_b, &got), ZE_SUCCESS);
    EXPECT_EQ(got.major * 100 + got.minor * 10 + got.bugfix, 312);
    EXPECT_STREQ(got.description, "old");
    int32_t behind = 0;
    ASSERT_EQ(CH_read_long(e.ch_b, &behind), ZE_SUCCESS);
    EXPECT_EQ(behind, kSentinel);
}

// Creation by type, the flags, and what a channel without a transport
// answers.
TEST(ChChannel, CreationAndRefusals)
{
    // A socket pair only to give the socket types a descriptor; nothing is sent on it.
    int fds[2];
    ASSERT_EQ(plat_socket_pair(fds), 0);
    // Each case: the type, the socket address handed to CH_create, and whether a channel must come
    // back.
    struct Case {
        uint32_t type;
        const int *socket;
        bool made;
    } cases[] = {
        {CH_TYPE_SOCKET, &fds[0], true},
        {CH_TYPE_SOCKET, nullptr, false}, // a socket channel needs its socket
        {CH_TYPE_XDR, &fds[0], true},
        {CH_TYPE_XDR, nullptr, false},
        {CH_TYPE_SHARED_MEMORY, nullptr, true}, // its transport comes later
        {CH_TYPE_COORDINATED_MEMORY, nullptr, true},
        {4, &fds[0], false},
        {UINT32_MAX, &fds[0], false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Every channel here is made for the older release, so the flag checked below must read
        // back as 1.
        CH_CHANNEL *channel = CH_create(c.type, 1, c.socket);
        EXPECT_EQ(channel != nullptr, c.made);
        if (channel != nullptr) {
            EXPECT_EQ(ch_get_old_release_flag(channel), 1);
            // Only an XDR channel reports itself as one.
            EXPECT_EQ(ch_is_xdr_channel(channel) != 0, c.type == CH_TYPE_XDR);
        }
        // Also reached with a null channel when creation was refused; CH_destroy accepts null.
        CH_destroy(channel);
    }

    // A shared-memory channel before its transport is attached: the members
    // refuse, the flush has nothing to send.
    CH_CHANNEL *shared = CH_create(CH_TYPE_SHARED_MEMORY, 0, nullptr);
    // Made without a transport: every member that moves data fails, while the flush succeeds as
    // there is nothing to send.
    ASSERT_NE(shared, nullptr);
    int32_t value = 0;
    EXPECT_EQ(CH_write_long(shared, 1), ZE_FAILURE);
    EXPECT_EQ(CH_read_long(shared, &value), ZE_FAILURE);
    EXPECT_EQ(CH_write_command(shared, 3), ZE_FAILURE);
    EXPECT_EQ(CH_flush(shared), ZE_SUCCESS);
    // Asking whether data waits is a failure too, not a zero.
    EXPECT_EQ(CH_data_waiting(shared), ZE_FAILURE);
    CH_destroy(shared);

    // A coordinated-memory channel not paired with another: the same, and
    // at once rather than waiting for a peer that cannot come.
    CH_CHANNEL *lone = CH_create(CH_TYPE_COORDINATED_MEMORY, 0, nullptr);
    // A coordinated-memory channel is usable only once paired; unpaired, each member fails at once
    // instead of waiting.
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(CH_write_long(lone, 1), ZE_FAILURE);
    EXPECT_EQ(CH_read_long(lone, &value), ZE_FAILURE);
    EXPECT_EQ(CH_flush(lone), ZE_SUCCESS);
    EXPECT_EQ(CH_data_waiting(lone), ZE_FAILURE);
    // Pairing a channel with itself or with null is refused.
    EXPECT_EQ(ch_pair_coordinated_memory(lone, lone), ZE_FAILURE);
    EXPECT_EQ(ch_pair_coordinated_memory(lone, nullptr), ZE_FAILURE);
    CH_destroy(lone);

    // No channel at all.
    EXPECT_EQ(CH_write_long(nullptr, 1), ZE_NULL_POINTER);
    // Every member given no channel answers ZE_NULL_POINTER; the two flag queries answer 0 and
    // false instead.
    EXPECT_EQ(CH_read_long(nullptr, &value), ZE_NULL_POINTER);
    EXPECT_EQ(CH_read_command(nullptr, &value), ZE_NULL_POINTER);
    EXPECT_EQ(CH_write_command(nullptr, 3), ZE_NULL_POINTER);
    EXPECT_EQ(CH_flush(nullptr), ZE_NULL_POINTER);
    EXPECT_EQ(CH_data_waiting(nullptr), ZE_NULL_POINTER);
    EXPECT_EQ(ch_get_old_release_flag(nullptr), 0);
    EXPECT_FALSE(ch_is_xdr_channel(nullptr));
    // Destroying null is accepted.
    CH_destroy(nullptr);
    plat_socket_close(fds[0]);
    plat_socket_close(fds[1]);
}

// A socket channel's readiness is the socket's: a value already received
// into the read area does not count; destroying the channel sends what it
// held back.
TEST(ChChannel, DataWaitingAndDestroySendsWhatIsPending)
{
    // A current-release socket pair.
    Ends e(0);
    // Nothing has been sent, so nothing waits.
    EXPECT_EQ(CH_data_waiting(e.ch_b), 0);
    ASSERT_EQ(CH_write_long(e.ch_a, 1), ZE_SUCCESS);
    ASSERT_EQ(CH_write_long(e.ch_a, 2), ZE_SUCCESS);
    ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
    // Waits up to a second for the flushed bytes to reach end b, so the next check does not race
    // the loopback delivery.
    ASSERT_EQ(plat_socket_poll(e.b, PLAT_SOCKET_READABLE, 1000), 1);
    EXPECT_GT(CH_data_waiting(e.ch_b), 0);
    int32_t value = 0;
    // This read takes both longs off the socket into the channel's read area, so the socket is
    // empty afterwards although one value is still unread.
    ASSERT_EQ(CH_read_long(e.ch_b, &value), ZE_SUCCESS);
    EXPECT_EQ(CH_data_waiting(e.ch_b), 0); // the second long is in the read area

    // Written but not flushed.
    ASSERT_EQ(CH_write_long(e.ch_a, 3), ZE_SUCCESS);
    // Destroying the writer sends the pending long; the field is set to null so ~Ends does not
    // destroy it again.
    CH_destroy(e.ch_a);
    e.ch_a = nullptr;
    // The first read gets the long 2 still in the read area, the second the 3 that the destroy
    // sent.
    ASSERT_EQ(CH_read_long(e.ch_b, &value), ZE_SUCCESS);
    ASSERT_EQ(CH_read_long(e.ch_b, &value), ZE_SUCCESS);
    EXPECT_EQ(value, 3);
}

// Index definitions a host receives are freed by the same rule as the ones a
// table description hands out: every column name is a block of its own in
// an array of 16 (the rest null), and so is the order array.
TEST(ChChannel, ReceivedIndexDefinitionsFollowTheOneFreeingRule)
{
    Ends e(0);
    // Writable arrays because DB_INDEX_DEF takes char * names.
    char c0[] = "parcel_id", c1[] = "owner", c2[] = "zone";
    char *names[] = {c0, c1, c2};
    int32_t order[] = {DB_INDEX_ASCENDING, 0, DB_INDEX_ASCENDING};
    // Two definitions: the first over all three names with orders ascending, 0 and ascending; the
    // second over "zone" alone, starting at names + 2 and sharing the order array.
    DB_INDEX_DEF sent[2] = {{3, names, "parcel_ix", 1, order}, {1, names + 2, "zone_ix", 0, order}};
    ASSERT_EQ(CH_write_index_def(e.ch_a, 2, sent), ZE_SUCCESS);
    ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
    int16_t count = 0;
    DB_INDEX_DEF *got = nullptr;
    ASSERT_EQ(CH_read_index_def(e.ch_b, &count, &got), ZE_SUCCESS);
    ASSERT_EQ(count, 2);
    // The receiver places the sent names in an array of DB_INDEX_MAX_COLUMNS slots: the three sent
    // are filled and every later slot, up to the last, is null.
    EXPECT_STREQ(got[0].column_names[2], "zone");
    EXPECT_EQ(got[0].column_order[1], 0);
    EXPECT_EQ(got[0].column_names[3], nullptr);
    EXPECT_EQ(got[0].column_names[DB_INDEX_MAX_COLUMNS - 1], nullptr);
    EXPECT_STREQ(got[1].index_name, "zone_ix");
    // The header's rule, written out as a host would: a name block shared
    // with another would fail here under the address sanitizer.
    for (int16_t i = 0; i < count; i++) {
        // Every slot is freed, the null ones too, since free of null does nothing; then each
        // definition's name and order arrays, then the array of definitions.
        for (int c = 0; c < DB_INDEX_MAX_COLUMNS; c++)
            std::free(got[i].column_names[c]);
        std::free(got[i].column_names);
        std::free(got[i].column_order);
    }
    std::free(got);
}

namespace
{

// Two channels of a memory transport, one for each of two threads: type 2
// paired, or type 3 with the two sides of one shared-memory channel, each
// knowing this process as its peer.
struct MemoryEnds {
    // The two channels of one memory pair; no socket is involved.
    CH_CHANNEL *a = nullptr, *b = nullptr;
    MemoryEnds(uint32_t type, int32_t old)
    {
        // Made with no socket: a memory channel takes no descriptor.
        a = CH_create(type, old, nullptr);
        b = CH_create(type, old, nullptr);
        EXPECT_NE(a, nullptr);
        EXPECT_NE(b, nullptr);
        if (type == CH_TYPE_COORDINATED_MEMORY) {
            // A second pairing of the same channels is refused.
            EXPECT_EQ(ch_pair_coordinated_memory(a, b), ZE_SUCCESS);
            EXPECT_EQ(ch_pair_coordinated_memory(a, b), ZE_FAILURE); // once only
            return;
        }
        // The name holds the process id and the release, so the two rounds and concurrent test
        // processes do not open the same object.
        const std::string name = "chtest_" + std::to_string(getpid()) + "_" + std::to_string(old);
        SHM_OBJECT *creator = nullptr, *opener = nullptr;
        // One side creates the object with shm_client_init, the other opens it with
        // SHM_server_init; each is attached to one channel with this process as peer, since
        // AttachingSharedMemory shows a peer that does not exist is refused.
        EXPECT_EQ(shm_client_init(&creator, name.c_str()), 0);
        EXPECT_EQ(SHM_server_init(&opener, name.c_str()), 0);
        EXPECT_EQ(ch_attach_shared_memory(creator, a, getpid()), ZE_SUCCESS);
        EXPECT_EQ(ch_attach_shared_memory(opener, b, getpid()), ZE_SUCCESS);
    }
    ~MemoryEnds()
    {
        // Destroying each channel also destroys its attached object, as AttachingSharedMemory
        // states.
        CH_destroy(a);
        CH_destroy(b);
    }
    // Copies are deleted so the two channels are destroyed once.
    MemoryEnds(const MemoryEnds &) = delete;
    MemoryEnds &operator=(const MemoryEnds &) = delete;
};

// The bytes a raw form writes.
Bytes S_form_bytes(const std::function<int32_t(RAW_IO *)> &form)
{
    // Collects the bytes a raw writer produces, with no transport involved.
    Bytes out;
    RAW_IO io = {};
    // ctx carries the output vector to the write callback.
    io.ctx = &out;
    // A captureless lambda, so it converts to the plain function the RAW_IO write field holds; it
    // appends each piece and reports 0.
    io.write = [](RAW_IO *self, const void *src, size_t n) {
        auto *b = static_cast<Bytes *>(self->ctx);
        b->insert(b->end(), static_cast<const uint8_t *>(src),
                  static_cast<const uint8_t *>(src) + n);
        return int32_t{0};
    };
    // The form must succeed; on failure the bytes written so far are still returned.
    EXPECT_EQ(form(&io), ZE_SUCCESS);
    return out;
}

} // namespace

// Every table a channel can be made with fills every member: the socket's,
// XDR's and both memory transports', for either release, and the table of a
// shared-memory channel that has no transport yet.
TEST(ChChannel, EveryTransportTableFillsEveryMember)
{
    // Only to give socket and XDR channels a descriptor.
    int fds[2];
    ASSERT_EQ(plat_socket_pair(fds), 0);
    for (int32_t old : {0, 1}) {
        SCOPED_TRACE(old);
        for (uint32_t type : {CH_TYPE_SOCKET, CH_TYPE_XDR}) {
            CH_CHANNEL *channel = CH_create(type, old, &fds[0]);
            ASSERT_NE(channel, nullptr);
            // Each socket and XDR channel's transport table must have every member filled.
            EXPECT_TRUE(ch_transport_complete(*channel->transport)) << type;
            CH_destroy(channel);
        }
        for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
            // Memory channels are checked once their transport is attached or paired.
            MemoryEnds e(type, old);
            EXPECT_TRUE(ch_transport_complete(*e.a->transport)) << type;
        }
        // A shared-memory channel before attachment also has a full table, whose members refuse,
        // as CreationAndRefusals shows.
        CH_CHANNEL *waiting = CH_create(CH_TYPE_SHARED_MEMORY, old, nullptr);
        ASSERT_NE(waiting, nullptr);
        EXPECT_TRUE(ch_transport_complete(*waiting->transport));
        CH_destroy(waiting);
    }
    plat_socket_close(fds[0]);
    plat_socket_close(fds[1]);
}

// Every member's record crosses both memory transports intact, from a writer
// thread to a reader thread, in the current and the older release's forms;
// nothing is held back, so no flush is needed.
TEST(ChChannelDispatch, EveryRecordCrossesTheMemoryTransports)
{
    // Each memory transport in each release.
    for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
        for (int32_t old = 0; old < 2; old++) {
            SCOPED_TRACE("type " + std::to_string(type) + (old ? ", old release" : ""));
            Samples s;
            MemoryEnds e(type, old);
            // One list shared by both threads; the writer and reader walk it in the same order.
            const std::vector<Member> members = S_members(s);
            // Each record's write result, -1 until written, so a writer that stopped early shows
            // which records it never sent.
            std::vector<int32_t> written(members.size(), -1);
            std::thread writer([&] {
                for (size_t i = 0; i < members.size(); i++) {
                    // A failed write closes end a at once so the reader, blocked on a record that
                    // will never come, wakes and fails; the field is set to null so it is not
                    // destroyed twice.
                    if ((written[i] = members[i].write(e.a)) != ZE_SUCCESS) {
                        // Closing wakes the reader waiting for the rest.
                        CH_destroy(e.a);
                        e.a = nullptr;
                        return;
                    }
                }
                // The sentinel after the last record.
                CH_write_long(e.a, kSentinel);
            });
            for (const Member &m : members) {
                SCOPED_TRACE(m.name);
                // Reads in the writer's order; the first failure ends the loop, since the records
                // after it would be out of step.
                int32_t rc = m.read(e.b);
                EXPECT_EQ(rc, ZE_SUCCESS);
                if (rc != ZE_SUCCESS)
                    break;
            }
            int32_t behind = 0;
            EXPECT_EQ(CH_read_long(e.b, &behind), ZE_SUCCESS);
            EXPECT_EQ(behind, kSentinel);
            // After the sentinel nothing more may wait.
            EXPECT_EQ(CH_data_waiting(e.b), 0);
            // A reader that stopped early would leave the writer waiting: the
            // close of its end wakes it.
            CH_destroy(e.b);
            // Nulled so ~MemoryEnds does not destroy it again; the writer thread is joined only
            // after this close.
            e.b = nullptr;
            // e.a may be changed on the writer thread, so it is used again only after the join.
            writer.join();
            // Every write must have succeeded.
            EXPECT_EQ(written, std::vector<int32_t>(members.size(), ZE_SUCCESS));
            // Nothing was held back, so the flush succeeds; had the writer closed end a, a would
            // be null and the flush would answer ZE_NULL_POINTER, failing this check.
            EXPECT_EQ(CH_flush(e.a), ZE_SUCCESS);
        }
    }
}

// To an older peer the memory transports send spatial filters as current
// images with their relation texts; only the shape's coordinate reference
// takes the older form.
TEST(ChChannelDispatch, MemoryTransportsKeepCurrentFilterImagesForAnOlderPeer)
{
    Samples s;
    // A three-point line shape carrying the shared coordinate reference.
    POINT points[3] = {{0, 0}, {5, 0}, {5, 5}};
    FEATURE_STRUCT shape = {};
    shape.entity_type = VE_ENTITY_LINE;
    shape.num_points = shape.allocated_points = 3;
    shape.points = points;
    shape.coordref = s.coordref;
    // The relation text for the SM_CBM filter; the other filter carries the shape.
    char relation[] = "T********";
    // Both filters start as copies of the sample id filter.
    VE_FILTER filters[2] = {s.filter, s.filter};
    filters[0].search_method = SM_CBM;
    filters[0].relation = relation;
    filters[1].filter_type = VE_SHAPE_FILTER;
    filters[1].shape = &shape;
    filters[1].search_method = SM_ENVP;
    // The expected bytes: the raw filter form with only the coordinate reference in its older
    // form.
    const Bytes expected = S_form_bytes([&](RAW_IO *io) {
        return raw_write_filter_array(io, 2, filters, RAW_FILTERS_OLD_COORDREF);
    });
    // The older socket form of the same filters.
    const Bytes socket_form = S_form_bytes(
        [&](RAW_IO *io) { return raw_write_filter_array(io, 2, filters, RAW_FILTERS_OLD); });
    // The two forms must differ in size, so that reading exactly expected.size() bytes and then
    // finding nothing left tells them apart.
    ASSERT_NE(expected.size(), socket_form.size());
    for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
        SCOPED_TRACE(type);
        // An older-release memory pair.
        MemoryEnds e(type, 1);
        // Written on its own thread, since a memory write can wait for the reader.
        std::thread writer([&] { EXPECT_EQ(CH_write_filter_array(e.a, 2, filters), ZE_SUCCESS); });
        Bytes got(expected.size());
        // Takes exactly the expected number of bytes straight from end b's transport, below the
        // channel's members, so the raw image can be compared.
        EXPECT_EQ(so_read_buffered(static_cast<SO_CHANNEL *>(e.b->end), got.data(),
                                   static_cast<int32_t>(got.size())),
                  static_cast<int32_t>(got.size()));
        writer.join();
        EXPECT_EQ(got, expected);
        // No bytes beyond the expected form are waiting.
        EXPECT_EQ(CH_data_waiting(e.b), 0);
    }
}

// Values written in pieces of one size are read in another: a read spans
// several writes, and empty blocks and arrays in between move nothing and
// do not stall the pair.
TEST(ChChannelDispatch, MemoryReadsSpanWritesAndEmptyPiecesPass)
{
    for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
        SCOPED_TRACE(type);
        MemoryEnds e(type, 0);
        // 1234.5 split into its two 32-bit halves; written as two longs and read back as one
        // double, so one read spans two writes.
        const double value = 1234.5;
        int32_t halves[2];
        std::memcpy(halves, &value, sizeof value);
        std::thread writer([&] {
            EXPECT_EQ(CH_write_long(e.a, halves[0]), ZE_SUCCESS);
            EXPECT_EQ(CH_write_long(e.a, halves[1]), ZE_SUCCESS);
            // A zero-length block, a zero-count feature id array and an empty string follow; each
            // must be read back without stalling the pair.
            EXPECT_EQ(CH_write_block(e.a, halves, 0), ZE_SUCCESS);
            EXPECT_EQ(CH_write_fid_array(e.a, halves, 0), ZE_SUCCESS);
            EXPECT_EQ(CH_write_string(e.a, ""), ZE_SUCCESS);
            EXPECT_EQ(CH_write_long(e.a, kSentinel), ZE_SUCCESS);
        });
        double got = 0;
        EXPECT_EQ(CH_read_lfloat(e.b, &got), ZE_SUCCESS);
        EXPECT_EQ(got, value);
        // A zero-length destination; its -1 is not read.
        int32_t none[1] = {-1};
        EXPECT_EQ(CH_read_block(e.b, none, 0), ZE_SUCCESS);
        EXPECT_EQ(CH_read_fid_array(e.b, none, 0), ZE_SUCCESS);
        // Starts as "x" so the empty string read must overwrite it.
        char empty[4] = "x";
        EXPECT_EQ(CH_read_string(e.b, empty, sizeof empty), ZE_SUCCESS);
        EXPECT_STREQ(empty, "");
        int32_t behind = 0;
        EXPECT_EQ(CH_read_long(e.b, &behind), ZE_SUCCESS);
        EXPECT_EQ(behind, kSentinel);
        writer.join();
    }
}

// Records of every size run through the rings for several laps: longs that
// end exactly at the end of a ring's area, values that straddle it, blocks
// larger than what the reader has seen, and a reader that asks whether data
// waits between records all keep the stream in step.
TEST(ChChannelDispatch, MemoryStreamsRunManyLapsOfTheRings)
{
    // Enough 4-byte longs to fill SHM_AREA_SIZE twice, two laps of the ring by the inline comment.
    constexpr int32_t kLongs = 2 * SHM_AREA_SIZE / 4; // two laps of the larger ring
    // Each of these records is a long, a text, a double and a block.
    constexpr int32_t kRecords = 3000;                // over three more
    // Record i's text is i % 301 copies of letter 'a' + i % 26: record 27 gets 27 'b's, record 300
    // the longest, 300 characters.
    const auto text = [](int32_t i) {
        return std::string(static_cast<size_t>(i % 301), 'a' + i % 26);
    };
    // Only every 16th record has a non-empty block, of (i * 37) % 5000 bytes: record 16 gets 592,
    // record 160 gets 5920 % 5000 = 920; byte k holds i + k cut to eight bits.
    const auto block = [](int32_t i) {
        Bytes b(static_cast<size_t>(i % 16 == 0 ? (i * 37) % 5000 : 0));
        for (size_t k = 0; k < b.size(); k++)
            b[k] = static_cast<uint8_t>(i + static_cast<int32_t>(k));
        return b;
    };
    for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
        SCOPED_TRACE(type);
        MemoryEnds e(type, 0);
        std::thread writer([&] {
            for (int32_t i = 0; i < kLongs; i++)
                if (CH_write_long(e.a, i) != 0) {
                    ADD_FAILURE() << "long " << i;
                    return;
                }
            for (int32_t i = 0; i < kRecords; i++) {
                const Bytes b = block(i);
                if (CH_write_long(e.a, i) != 0 || CH_write_string(e.a, text(i).c_str()) != 0 ||
                    CH_write_lfloat(e.a, i * 0.5) != 0 ||
                    CH_write_block(e.a, b.data(), static_cast<int32_t>(b.size())) != 0) {
                    ADD_FAILURE() << "write " << i;
                    return;
                }
            }
            CH_write_long(e.a, kSentinel);
        });
        // bad_long and bad keep the first index whose read failed or differed, -1 while all agree,
        // so one failure ends its loop and is reported once.
        int32_t bad_long = -1, bad = -1;
        for (int32_t i = 0; i < kLongs && bad_long < 0; i++) {
            int32_t id = -1;
            if (CH_read_long(e.b, &id) != 0 || id != i)
                bad_long = i;
        }
        EXPECT_EQ(bad_long, -1);
        // Skipped when the long phase already failed, as the stream is then out of step.
        for (int32_t i = 0; i < kRecords && bad < 0 && bad_long < 0; i++) {
            int32_t id = -1;
            // 512 bytes hold the longest text, 300 characters and the terminator.
            char got[512] = "";
            double half = -1;
            const Bytes want = block(i);
            Bytes b(want.size());
            // Every seventh record also asks whether data waits between records; only an error
            // counts, as either answer is valid mid-stream.
            if (CH_read_long(e.b, &id) != 0 || id != i ||
                CH_read_string(e.b, got, sizeof got) != 0 || text(i) != got ||
                CH_read_lfloat(e.b, &half) != 0 || half != i * 0.5 ||
                CH_read_block(e.b, b.data(), static_cast<int32_t>(b.size())) != 0 || b != want ||
                (i % 7 == 0 && CH_data_waiting(e.b) < 0))
                bad = i;
        }
        EXPECT_EQ(bad, -1);
        int32_t behind = 0;
        EXPECT_EQ(CH_read_long(e.b, &behind), ZE_SUCCESS);
        EXPECT_EQ(behind, kSentinel);
        // After the sentinel nothing waits.
        EXPECT_EQ(CH_data_waiting(e.b), 0);
        writer.join();
    }
}

// Records written after the peer closed fail, also when the writer holds
// room it was lent before the close, and the stream stays failed.
TEST(ChChannelDispatch, MemoryWritesFailOnceThePeerClosed)
{
    for (uint32_t type : {CH_TYPE_COORDINATED_MEMORY, CH_TYPE_SHARED_MEMORY}) {
        SCOPED_TRACE(type);
        MemoryEnds e(type, 0);
        // The first record goes the slow way and leaves room lent.
        ASSERT_EQ(CH_write_long(e.a, 1), ZE_SUCCESS);
        // The second long is written while the first is still unread.
        ASSERT_EQ(CH_write_long(e.a, 2), ZE_SUCCESS);
        int32_t value = 0;
        // Only the first long is read before end b is closed.
        ASSERT_EQ(CH_read_long(e.b, &value), ZE_SUCCESS);
        EXPECT_EQ(value, 1);
        CH_destroy(e.b);
        e.b = nullptr;
        // Any write after the peer's close fails, the long and a longer string alike, and the
        // writer's end then reports a failure when asked whether data waits.
        EXPECT_NE(CH_write_long(e.a, 3), ZE_SUCCESS);
        EXPECT_NE(CH_write_string(e.a, "after the close"), ZE_SUCCESS);
        EXPECT_LT(CH_data_waiting(e.a), 0);
    }
}

// A shared-memory channel takes one object, and only a live peer.
TEST(ChChannel, AttachingSharedMemory)
{
    // Named by process id so concurrent test processes do not collide.
    const std::string name = "chattach_" + std::to_string(getpid());
    SHM_OBJECT *object = nullptr;
    // One object, created here and handed to the shared channel below.
    ASSERT_EQ(shm_client_init(&object, name.c_str()), 0);
    CH_CHANNEL *socket_like = CH_create(CH_TYPE_COORDINATED_MEMORY, 0, nullptr);
    CH_CHANNEL *shared = CH_create(CH_TYPE_SHARED_MEMORY, 0, nullptr);
    // Refused in turn: no object, no channel, a coordinated-memory channel, and a peer id of -1.
    EXPECT_EQ(ch_attach_shared_memory(nullptr, shared, getpid()), ZE_FAILURE);
    EXPECT_EQ(ch_attach_shared_memory(object, nullptr, getpid()), ZE_FAILURE);
    EXPECT_EQ(ch_attach_shared_memory(object, socket_like, getpid()), ZE_FAILURE);
    EXPECT_EQ(ch_attach_shared_memory(object, shared, -1), ZE_FAILURE); // no such process
    // The first attachment with a live peer succeeds; a second one on the same channel is refused.
    EXPECT_EQ(ch_attach_shared_memory(object, shared, getpid()), ZE_SUCCESS);
    EXPECT_EQ(ch_attach_shared_memory(object, shared, getpid()), ZE_FAILURE); // has one
    // Attached and empty: nothing waits.
    EXPECT_EQ(CH_data_waiting(shared), 0);
    CH_destroy(shared); // destroys the object too
    CH_destroy(socket_like);
}

// A traced session: every record written on one end and read on the other
// is in the two channels' trace files, in order, under its heading (the
// raster attributes are never traced).
TEST(ChChannelDispatch, TraceShowsEveryRecordInOrder)
{
    // Each member's name mapped to the heading its records carry in the trace; an empty heading
    // marks the raster attributes, which leave none. Two pairs of members share a heading.
    const std::map<std::string, std::string> kHeadings = {
        {"long", "Long"},
        {"ulong", "ULong"},
        {"float", "Float"},
        {"lfloat", "LFloat"},
        {"short", "Short"},
        {"pt3d", "Point3D"},
        {"envelope", "Envelope"},
        {"date", "Date"},
        {"feature ids", "FID array"},
        {"double array", "LFLOAT array"},
        {"block", "Block"},
        {"short array", "ShortArray"},
        {"string", "String"},
        {"dynamic string", "Dynamic_Str"},
        {"blob segment", "Blob_Segment"},
        {"blob end", "Blob End"},
        {"release", "Release"},
        {"feature", "Feature"},
        {"coordinate reference", "CoordRef"},
        {"layer", "Layer"},
        {"layer list", "Layer List"},
        {"SQL construct", "SQL Construct"},
        {"column definitions", "Col_Defines"},
        {"spatial filters", "Filter Array"},
        {"query info", "Query Info"},
        {"input descriptors", "Col_Defines"},
        {"index definitions", "INDEX_Defines"},
        {"spatial-index statistics", "Spatial Index Statistics"},
        {"layer statistics", "Layer Stats"},
        {"layer locks", "Layer Locks"},
        {"table locks", "Table Locks"},
        {"version locks", "Version Locks"},
        {"object lock", "Object Locks"},
        {"object lock list", "Object Locks"},
        {"metadata", "Metadata Record"},
        {"metadata list", "Metadata Record List"},
        {"registration", "Registration"},
        {"registration list", "Regist_List"},
        {"spatial reference", "SpatialRef"},
        {"spatial reference list", "SpatialRef_List"},
        {"locator", "Locator Record"},
        {"locator list", "Locator  Record List"},
        {"log file", "Logfile"},
        {"log file list", "Logfile_List"},
        {"state", "State"},
        {"state list", "StateList"},
        {"version", "Version"},
        {"version list", "VersionList"},
        {"raster column", "Raster Column"},
        {"raster column list", "Raster Column List"},
        {"raster band", "Raster Band"},
        {"raster band list", "Raster Band List"},
        {"raster", "Raster"},
        {"raster attributes", ""},
        {"raster constraint", "Raster Constraint"},
    };
    // A fresh directory for the two trace files, removed at the end.
    char dir[] = "/tmp/ch_trace_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Tracing is set up through the environment before the Ends below is made; the files are then
    // read back as sess.001 and sess.002 under dir.
    setenv("ZELINTERCEPTLOC", (std::string(dir) + "\\sess").c_str(), 1);
    setenv("ZELINTERCEPT", "RW", 1);
    std::vector<std::string> expected;
    {
        // Scoped so the channels are destroyed before their trace files are read.
        Samples s;
        Ends e(0); // end a traces into sess.001, end b into sess.002
        for (const Member &m : S_members(s)) {
            SCOPED_TRACE(m.name);
            // Every member must have a heading in the table, so a member added to S_members cannot
            // go unchecked here.
            ASSERT_EQ(kHeadings.count(m.name), 1u);
            ASSERT_EQ(m.write(e.ch_a), ZE_SUCCESS);
            ASSERT_EQ(CH_flush(e.ch_a), ZE_SUCCESS);
            ASSERT_EQ(m.read(e.ch_b), ZE_SUCCESS);
            // Expected in order; each record is written on end a and read on end b, so the same
            // list is expected in both files.
            if (!kHeadings.at(m.name).empty())
                expected.push_back(kHeadings.at(m.name));
        }
    }
    // Cleared so later tests are not traced.
    unsetenv("ZELINTERCEPTLOC");
    unsetenv("ZELINTERCEPT");
    for (const char *end : {"sess.001", "sess.002"}) {
        SCOPED_TRACE(end);
        std::ifstream in(std::string(dir) + "/" + end);
        // File sess.001 must hold only write lines, sess.002 only read lines.
        const std::string tag = std::string(end) == "sess.001" ? "[W] " : "[R] ";
        std::vector<std::string> headings;
        for (std::string line; std::getline(in, line);) {
            // A line with the other end's tag fails.
            EXPECT_NE(line.rfind(std::string(end) == "sess.001" ? "[R] " : "[W] ", 0), 0u);
            // The heading is the text between the tag and the first colon: "[W] Long: ..." gives
            // "Long".
            if (line.rfind(tag, 0) == 0)
                headings.push_back(line.substr(tag.size(), line.find(':') - tag.size()));
        }
        EXPECT_EQ(headings, expected);
        // Each file is removed after it is checked; then the directory is removed.
        std::remove((std::string(dir) + "/" + end).c_str());
    }
    rmdir(dir);
}
