// Raw wire forms of values and records over a byte transport
// (base/system/raw_form_internal.h), shared by the socket and memory
// transports. Record images come from the codec in raw_image.cpp; this file
// decides what follows them and checks every count and length it receives.
#include "base/system/raw_form_internal.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/util/ve_compress.h"
#include "base/util/ve_index_def_internal.h"
#include "base/util/ve_raster_internal.h"
#include "base/util/ve_shape_error.h"
#include "base/util/ve_string_array.h"
#include "base/util/ve_varlong_internal.h"
#include "base/util/zel_errors.h"
#include "mox/mox.h"

namespace
{

constexpr bool S_little = std::endian::native == std::endian::little;

struct S_free {
    void operator()(void *p) const
    {
        std::free(p);
    }
};
template <typename T> using S_owned = std::unique_ptr<T, S_free>;

} // namespace

// ---- Pieces ----------------------------------------------------------------

// Mostly a piece lies in the window the transport lent: copied inline.
static inline int32_t S_get(RAW_IO *io, void *dst, size_t n)
{
    // An empty piece returns before the window or io->read is touched, so a null source or
    // destination with length 0 is accepted; raw_write_compressed_feature relies on this when a
    // feature has no compressed buffer.
    if (n == 0)
        return ZE_SUCCESS;
    // The window is what the transport lent, from get to get_end; when none is lent the two
    // pointers are equal and the difference is 0. A piece longer than what is left of the window
    // is not split: all n bytes are asked of io->read, and the window's remainder is left for
    // later pieces.
    if (n <= static_cast<size_t>(io->get_end - io->get)) [[likely]] {
        std::memcpy(dst, io->get, n);
        io->get += n;
    } else if (io->read(io, dst, n) != 0) {
        // Only the slow path can fail; failed stays set for whoever drives the transport, while
        // the window copy above cannot fail.
        io->failed = 1;
        return ZE_FAILURE;
    }
    // moved counts every byte taken by either path, so it is the piece total whether the window or
    // io->read supplied it.
    io->moved += n;
    return ZE_SUCCESS;
}

static inline int32_t S_put(RAW_IO *io, const void *src, size_t n)
{
    if (n == 0)
        return ZE_SUCCESS;
    // Same split as S_get: a piece that fits the lent room is copied inline, and anything longer
    // goes whole to io->write.
    if (n <= static_cast<size_t>(io->put_end - io->put)) [[likely]] {
        std::memcpy(io->put, src, n);
        io->put += n;
    } else if (io->write(io, src, n) != 0) {
        io->failed = 1;
        return ZE_FAILURE;
    }
    io->moved += n;
    return ZE_SUCCESS;
}

// Reads and drops n bytes.
static int32_t S_skip(RAW_IO *io, size_t n)
{
    // Bytes to drop pass through a stack buffer in pieces of at most 4096, so a large skip needs
    // no allocation. For n = 10000 the pieces are 4096, 4096 and 1808.
    uint8_t scratch[4096];
    while (n > 0) {
        size_t piece = n < sizeof scratch ? n : sizeof scratch;
        if (S_get(io, scratch, piece) != 0)
            return ZE_FAILURE;
        n -= piece;
    }
    return ZE_SUCCESS;
}

// The first block a received byte string gets; it doubles as bytes arrive.
constexpr size_t S_FIRST_BLOCK = 64 * 1024;

// Reads n bytes into *block, which holds *room bytes and is grown (realloc)
// only as the bytes arrive, so that a length from the wire costs memory once
// the bytes behind it have come. no_memory when the block cannot grow (the
// old one stays valid and the caller's).
static int32_t S_get_growing(RAW_IO *io, size_t n, uint8_t **block, size_t *room, int32_t no_memory)
{
    // done is how many of the n bytes are in *block so far; the loop ends exactly at n, and for n
    // = 0 it never runs and *block is left as it was.
    size_t done = 0;
    while (done < n) {
        // The block grows only once the bytes already read fill it, so a caller's block whose room
        // is already at least n is never reallocated.
        if (*room <= done) {
            // The first growth gives S_FIRST_BLOCK, each later one doubles done, and the last is
            // capped at n. For n = 200000 from an empty block: 65536, then 131072, then 200000,
            // with reads of 65536, 65536 and 68928 bytes.
            size_t want = done < S_FIRST_BLOCK / 2 ? S_FIRST_BLOCK : 2 * done;
            if (want > n)
                want = n;
            void *grown = std::realloc(*block, want);
            if (grown == nullptr)
                return no_memory;
            *block = static_cast<uint8_t *>(grown);
            *room = want;
        }
        // Each round reads up to the end of the current block or to n, whichever comes first, so
        // there is one S_get per block size rather than one per byte.
        size_t end = *room < n ? *room : n;
        if (S_get(io, *block + done, end - done) != 0)
            return ZE_FAILURE;
        done = end;
    }
    return ZE_SUCCESS;
}

// n bytes into a new block of exactly n bytes, grown as they arrive.
static int32_t S_get_new_block(RAW_IO *io, size_t n, S_owned<uint8_t> &out, int32_t no_memory)
{
    uint8_t *block = nullptr;
    size_t room = 0;
    int32_t rc = S_get_growing(io, n, &block, &room, no_memory);
    // The block is handed to out even when the read fails, so a partly filled block is freed by
    // the caller's S_owned and not lost.
    out.reset(block);
    return rc;
}

// A number in its little-endian bytes; a null destination is -65.
template <typename T, T (*Get)(const uint8_t *)> static int32_t S_get_number(RAW_IO *io, T *value)
{
    uint8_t b[sizeof(T)];
    if (value == nullptr)
        return ZE_NULL_POINTER;
    // All sizeof(T) bytes come as one piece before Get decodes them, so a failed read leaves
    // *value untouched.
    if (S_get(io, b, sizeof b) != 0)
        return ZE_FAILURE;
    *value = Get(b);
    return ZE_SUCCESS;
}

template <typename T, void (*Put)(uint8_t *, T)> static int32_t S_put_number(RAW_IO *io, T value)
{
    uint8_t b[sizeof(T)];
    Put(b, value);
    return S_put(io, b, sizeof b);
}

// These instantiations fix the codec for 32-bit and 16-bit integers; S_put_i32(io, 5) sends the
// four bytes raw_put_i32 lays out for 5, and S_get_i32 reverses it.
constexpr auto S_get_i32 = S_get_number<int32_t, raw_get_i32>;
constexpr auto S_put_i32 = S_put_number<int32_t, raw_put_i32>;
constexpr auto S_get_i16 = S_get_number<int16_t, raw_get_i16>;
constexpr auto S_put_i16 = S_put_number<int16_t, raw_put_i16>;

// Arrays of little-endian numbers: straight from and into the caller's array
// on a little-endian host, through a small block elsewhere.
template <typename T> static int32_t S_get_array(RAW_IO *io, T *values, size_t count)
{
    // On a little-endian host the caller's array is read in place as count * sizeof(T) bytes in
    // one piece; the block path below is for other hosts.
    if constexpr (S_little)
        return S_get(io, values, count * sizeof(T));
    // Off little-endian hosts, elements pass through a 512-byte block: 64 eight-byte, 128
    // four-byte or 256 two-byte values per piece. For 300 int32 values the pieces hold 128, 128
    // and 44.
    uint8_t block[512];
    const size_t per = sizeof block / sizeof(T);
    for (size_t done = 0; done < count; done += per) {
        size_t n = count - done < per ? count - done : per;
        if (S_get(io, block, n * sizeof(T)) != 0)
            return ZE_FAILURE;
        for (size_t i = 0; i < n; i++) {
            // The element size picks the decoder; eight-byte values go through the f64 decoder and
            // bit_cast, so their bits arrive unchanged whether T is a double or not.
            if constexpr (sizeof(T) == 8)
                values[done + i] = std::bit_cast<T>(raw_get_f64(block + 8 * i));
            else if constexpr (sizeof(T) == 4)
                values[done + i] = static_cast<T>(raw_get_i32(block + 4 * i));
            else
                values[done + i] = static_cast<T>(raw_get_i16(block + 2 * i));
        }
    }
    return ZE_SUCCESS;
}

template <typename T> static int32_t S_put_array(RAW_IO *io, const T *values, size_t count)
{
    // On a little-endian host the array is sent as it lies in memory, in one piece.
    if constexpr (S_little)
        return S_put(io, values, count * sizeof(T));
    uint8_t block[512];
    const size_t per = sizeof block / sizeof(T);
    // Each round fills the block with up to per encoded elements and sends it as one piece,
    // mirroring S_get_array so the two ends see the same byte stream.
    for (size_t done = 0; done < count; done += per) {
        size_t n = count - done < per ? count - done : per;
        for (size_t i = 0; i < n; i++) {
            if constexpr (sizeof(T) == 8)
                raw_put_f64(block + 8 * i, std::bit_cast<double>(values[done + i]));
            else if constexpr (sizeof(T) == 4)
                raw_put_i32(block + 4 * i, static_cast<int32_t>(values[done + i]));
            else
                raw_put_i16(block + 2 * i, static_cast<int16_t>(values[done + i]));
        }
        if (S_put(io, block, n * sizeof(T)) != 0)
            return ZE_FAILURE;
    }
    return ZE_SUCCESS;
}

// ---- Strings ---------------------------------------------------------------

// A string of at most max characters (stopping at the terminator): its length
// with the NUL, and the bytes.
static int32_t S_put_text(RAW_IO *io, const char *s, size_t max)
{
    // strnlen stops at max, so a null pointer and an empty string both give n = 0, and a longer
    // text is cut to max characters.
    size_t n = s != nullptr ? strnlen(s, max) : 0;
    // A zero length is sent alone with no bytes behind it; the reader makes an empty string of it,
    // or a null pointer in S_get_new_text.
    if (n == 0)
        return S_put_i32(io, 0);
    // The length on the wire counts the terminator, so n + 1 must still fit an int32.
    if (n + 1 > static_cast<size_t>(INT32_MAX))
        return ZE_INVALID_ARGUMENT;
    if (S_put_i32(io, static_cast<int32_t>(n + 1)) != 0)
        return ZE_FAILURE;
    // With the terminator already in memory the text goes out in one copy including it: "abc"
    // becomes length 4 followed by a, b, c and NUL.
    if (s[n] == '\0')
        return S_put(io, s, n + 1);
    // A full field without its terminator: the text and a terminator, still
    // as one piece (a memory transport's reader takes a value in one piece).
    const std::string terminated(s, n);
    // For example, with max 3 and "abcdef", n is 3 and s[3] is 'd', so "abc" plus a NUL is sent
    // with length 4.
    return S_put(io, terminated.c_str(), n + 1);
}

// A string into a buffer of capacity bytes, terminated within what arrived.
static int32_t S_get_text(RAW_IO *io, char *buffer, size_t capacity)
{
    int32_t n;
    // The length received counts the terminator, as S_put_text sends it.
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    // A length may equal the capacity: with capacity 32, lengths 0 to 32 are accepted, and 33
    // fails before any of the string's bytes are read.
    if (n < 0 || static_cast<size_t>(n) > capacity || capacity == 0)
        return ZE_FAILURE;
    // A zero length carries no bytes; the buffer becomes an empty string.
    if (n == 0) {
        buffer[0] = '\0';
        return ZE_SUCCESS;
    }
    if (S_get(io, buffer, static_cast<size_t>(n)) != 0)
        return ZE_FAILURE;
    // The last byte received is forced to NUL whatever the sender put there, so the buffer is
    // terminated within the n bytes; an earlier NUL shortens the string.
    buffer[n - 1] = '\0';
    return ZE_SUCCESS;
}

// A string into a new zero-filled block (null for length 0); no_memory is the
// caller's code for a failed allocation.
static int32_t S_get_new_text(RAW_IO *io, char **out, int32_t no_memory)
{
    int32_t n;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    // The length is bounded by RAW_MAX_BYTES, and even within that bound memory grows only as the
    // bytes arrive (S_get_new_block).
    if (n < 0 || n > RAW_MAX_BYTES)
        return ZE_FAILURE;
    // Length 0 yields a null pointer, not an empty string, so callers must accept null for an
    // empty text.
    if (n == 0) {
        *out = nullptr;
        return ZE_SUCCESS;
    }
    S_owned<uint8_t> text;
    int32_t rc = S_get_new_block(io, static_cast<size_t>(n), text, no_memory);
    if (rc != 0)
        return rc;
    // The block is exactly n bytes and its last byte is forced to NUL, as in S_get_text.
    text.get()[n - 1] = '\0';
    *out = reinterpret_cast<char *>(text.release());
    return ZE_SUCCESS;
}

// count strings of at most room bytes each, as they come.
static int32_t S_get_texts(RAW_IO *io, int32_t count, size_t room, std::vector<std::string> &texts)
{
    // One room-byte buffer is reused for every string; each is copied into texts up to its first
    // NUL, so only strings that actually arrived take memory.
    std::vector<char> buffer(room);
    for (int32_t i = 0; i < count; i++) {
        if (S_get_text(io, buffer.data(), room) != 0)
            return ZE_FAILURE;
        texts.emplace_back(buffer.data());
    }
    return ZE_SUCCESS;
}

// A string array of room-byte slots (VES_allocate_string_array) holding the
// texts; null for none. It is made only once the texts have all arrived, so
// a count from the wire costs memory for strings that came, not before.
static int32_t S_string_array(const std::vector<std::string> &texts, int32_t room, char ***out,
                              int32_t no_memory)
{
    *out = nullptr;
    // No texts means a null array, which is what a zero count reads back as.
    if (texts.empty())
        return ZE_SUCCESS;
    char **array = nullptr;
    // Every slot is room bytes; an allocation failure reported as ZE_FAILURE is turned into the
    // caller's out-of-memory code, and other codes pass unchanged.
    int32_t rc = VES_allocate_string_array(&array, static_cast<int32_t>(texts.size()), room);
    if (rc != 0)
        return rc == ZE_FAILURE ? no_memory : rc;
    // Each text arrived through a room-byte buffer and was terminated inside it, so its length
    // plus the NUL always fits a slot.
    for (size_t i = 0; i < texts.size(); i++)
        std::memcpy(array[i], texts[i].c_str(), texts[i].size() + 1);
    *out = array;
    return ZE_SUCCESS;
}

static int32_t S_get_names(RAW_IO *io, int32_t count, int32_t room, char ***out, int32_t no_memory)
{
    std::vector<std::string> names;
    // Every name must fit room bytes with its terminator, or the read fails before the array is
    // made.
    int32_t rc = S_get_texts(io, count, static_cast<size_t>(room), names);
    return rc != 0 ? rc : S_string_array(names, room, out, no_memory);
}

static int32_t S_put_names(RAW_IO *io, char *const *names, int32_t count, size_t max)
{
    // Each name is sent with its length, cut to max characters; a null name goes as length 0.
    for (int32_t i = 0; i < count; i++)
        if (S_put_text(io, names[i], max) != 0)
            return ZE_FAILURE;
    return ZE_SUCCESS;
}

// ---- Values ----------------------------------------------------------------

int32_t raw_read_long(RAW_IO *io, int32_t *value)
{
    // A signed 32-bit value in little-endian order, through S_get_i32.
    return S_get_i32(io, value);
}

int32_t raw_write_long(RAW_IO *io, int32_t value)
{
    return S_put_i32(io, value);
}

int32_t raw_read_ulong(RAW_IO *io, uint32_t *value)
{
    // The four bytes are read as a signed long and reinterpreted, so the bit pattern survives: the
    // bytes of -1 read back as 4294967295.
    int32_t v;
    if (value == nullptr)
        return ZE_NULL_POINTER;
    if (S_get_i32(io, &v) != 0)
        return ZE_FAILURE;
    *value = static_cast<uint32_t>(v);
    return ZE_SUCCESS;
}

int32_t raw_write_ulong(RAW_IO *io, uint32_t value)
{
    // The unsigned value goes out as the same bit pattern a signed long would, so raw_read_ulong
    // restores it exactly.
    return S_put_i32(io, static_cast<int32_t>(value));
}

int32_t raw_read_float(RAW_IO *io, float *value)
{
    // Four bytes decoded by raw_get_f32; a null destination is refused before anything is read.
    return S_get_number<float, raw_get_f32>(io, value);
}

int32_t raw_write_float(RAW_IO *io, float value)
{
    return S_put_number<float, raw_put_f32>(io, value);
}

int32_t raw_read_lfloat(RAW_IO *io, double *value)
{
    // Eight bytes decoded by raw_get_f64.
    return S_get_number<double, raw_get_f64>(io, value);
}

int32_t raw_write_lfloat(RAW_IO *io, double value)
{
    return S_put_number<double, raw_put_f64>(io, value);
}

int32_t raw_read_short(RAW_IO *io, int16_t *value)
{
    return S_get_i16(io, value);
}

int32_t raw_write_short(RAW_IO *io, int16_t value)
{
    return S_put_i16(io, value);
}

int32_t raw_read_pt3d(RAW_IO *io, int32_t *x, int32_t *y, int32_t *z)
{
    // The three coordinates come as one piece of RAW_PT3D_IMAGE bytes and are decoded only after
    // it arrives, so a failed read leaves x, y and z untouched.
    uint8_t b[RAW_PT3D_IMAGE];
    if (x == nullptr || y == nullptr || z == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, b, sizeof b) != 0)
        return ZE_FAILURE;
    *x = raw_get_i32(b);
    *y = raw_get_i32(b + 4);
    *z = raw_get_i32(b + 8);
    return ZE_SUCCESS;
}

int32_t raw_write_pt3d(RAW_IO *io, int32_t x, int32_t y, int32_t z)
{
    uint8_t b[RAW_PT3D_IMAGE];
    // x at offset 0, y at 4 and z at 8, sent as one piece, matching raw_read_pt3d.
    raw_put_i32(b, x);
    raw_put_i32(b + 4, y);
    raw_put_i32(b + 8, z);
    return S_put(io, b, sizeof b);
}

// ---- Fixed images ----------------------------------------------------------

// A record that travels as its image alone, and its counted lists.
template <typename T, size_t N, void (*Pack)(const T *, uint8_t *),
          void (*Unpack)(const uint8_t *, T *)>
struct S_image {
    // The whole image comes as one piece of N bytes; Unpack runs only after it has arrived, so a
    // failed read leaves *record as it was.
    static int32_t read(RAW_IO *io, T *record)
    {
        uint8_t image[N];
        if (record == nullptr)
            return ZE_NULL_POINTER;
        if (S_get(io, image, N) != 0)
            return ZE_FAILURE;
        Unpack(image, record);
        return ZE_SUCCESS;
    }
    // The record is packed into a local image and sent in one piece, so it costs one copy when the
    // transport lends room.
    static int32_t write(RAW_IO *io, const T *record)
    {
        uint8_t image[N];
        if (record == nullptr)
            return ZE_NULL_POINTER;
        Pack(record, image);
        return S_put(io, image, N);
    }
};

// The count of a received list, checked against the caller's room.
static int32_t S_get_count(RAW_IO *io, int32_t capacity, int32_t *count)
{
    // The count is a 32-bit long on the wire, bounded by what the caller's array holds.
    int32_t n;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    // With capacity 10, a count of 11 fails before any element is read; a negative capacity
    // rejects every count.
    if (n < 0 || n > capacity)
        return ZE_FAILURE;
    *count = n;
    return ZE_SUCCESS;
}

template <typename T> static int32_t S_check_list_out(const T *array, int32_t *count)
{
    // A reader needs both the array and the count to fill, even if the list may turn out empty.
    return count == nullptr || array == nullptr ? ZE_NULL_POINTER : ZE_SUCCESS;
}

template <typename T> static int32_t S_check_list_in(const T *array, int32_t count)
{
    // A writer may pass a null array with a zero count; only a nonzero count needs elements.
    if (count < 0)
        return ZE_INVALID_ARGUMENT;
    return count > 0 && array == nullptr ? ZE_NULL_POINTER : ZE_SUCCESS;
}

// A counted list whose elements follow one another; get reads one element.
template <typename T, typename Get>
static int32_t S_read_list(RAW_IO *io, T *array, int32_t capacity, int32_t *count, Get get)
{
    // rc checks the arguments and n holds the count read from the wire; n is 0 until S_get_count
    // succeeds.
    int32_t rc = S_check_list_out(array, count), n = 0;
    if (rc != 0)
        return rc;
    if (S_get_count(io, capacity, &n) != 0)
        return ZE_FAILURE;
    // Elements go straight into the caller's array, so a failure part way leaves the earlier ones
    // overwritten while *count is still unchanged.
    for (int32_t i = 0; i < n; i++)
        if ((rc = get(&array[i])) != 0)
            return rc;
    *count = n;
    return ZE_SUCCESS;
}

// check vets one element before anything is sent; put writes one.
template <typename T, typename Check, typename Put>
static int32_t S_write_list(RAW_IO *io, const T *array, int32_t count, Check check, Put put)
{
    // Every element is vetted before the count goes out, so a rejected element means no byte of
    // the list is sent and the stream stays in step.
    int32_t rc = S_check_list_in(array, count);
    for (int32_t i = 0; rc == 0 && i < count; i++)
        rc = check(&array[i]);
    if (rc != 0)
        return rc;
    // The list goes out as a 32-bit count followed by the elements, the shape S_read_list expects.
    if (S_put_i32(io, count) != 0)
        return ZE_FAILURE;
    for (int32_t i = 0; i < count; i++)
        if ((rc = put(&array[i])) != 0)
            return rc;
    return ZE_SUCCESS;
}

template <typename T> static int32_t S_any(const T *)
{
    // The check for records with nothing to vet before sending.
    return ZE_SUCCESS;
}

template <typename Image, typename T>
static int32_t S_read_image_list(RAW_IO *io, T *array, int32_t capacity, int32_t *count)
{
    // The lambda binds io so that S_read_list can call it with one element at a time.
    return S_read_list(io, array, capacity, count, [io](T *r) { return Image::read(io, r); });
}

template <typename Image, typename T>
static int32_t S_write_image_list(RAW_IO *io, const T *array, int32_t count)
{
    return S_write_list(io, array, count, S_any<T>,
                        [io](const T *r) { return Image::write(io, r); });
}

using S_envelope_image =
    S_image<ENVELOPE, RAW_ENVELOPE_IMAGE, raw_pack_envelope, raw_unpack_envelope>;
using S_date_image = S_image<VE_DATE, RAW_DATE_IMAGE, raw_pack_date, raw_unpack_date>;
using S_spidx_image =
    S_image<VE_SPIDX_STATS, RAW_SPIDX_STATS_IMAGE, raw_pack_spidx_stats, raw_unpack_spidx_stats>;
using S_layer_stats_image =
    S_image<VE_LAYER_STATS, RAW_LAYER_STATS_IMAGE, raw_pack_layer_stats, raw_unpack_layer_stats>;
using S_layer_locks_image =
    S_image<VE_LAYER_LOCKS, RAW_LAYER_LOCKS_IMAGE, raw_pack_layer_locks, raw_unpack_layer_locks>;
using S_table_lock_image =
    S_image<VE_TABLE_LOCK, RAW_TABLE_LOCK_IMAGE, raw_pack_table_lock, raw_unpack_table_lock>;
using S_version_lock_image = S_image<VE_VERSION_LOCK, RAW_VERSION_LOCK_IMAGE, raw_pack_version_lock,
                                     raw_unpack_version_lock>;
using S_object_lock_image =
    S_image<VE_OBJECT_LOCK, RAW_OBJECT_LOCK_IMAGE, raw_pack_object_lock, raw_unpack_object_lock>;
using S_registration_image =
    S_image<REGISTRATION, RAW_REGISTRATION_IMAGE, raw_pack_registration, raw_unpack_registration>;
using S_metadata_image =
    S_image<METADATA, RAW_METADATA_IMAGE, raw_pack_metadata, raw_unpack_metadata>;
using S_rasterband_image =
    S_image<RASTERBAND, RAW_RASTERBAND_IMAGE, raw_pack_rasterband, raw_unpack_rasterband>;
using S_raster_image = S_image<RASTER, RAW_RASTER_IMAGE, raw_pack_raster, raw_unpack_raster>;
using S_rasterattr_image =
    S_image<RASTERATTR, RAW_RASTERATTR_IMAGE, raw_pack_rasterattr, raw_unpack_rasterattr>;
using S_version_image = S_image<VERSION, RAW_VERSION_IMAGE, raw_pack_version, raw_unpack_version>;
using S_logfile_image = S_image<LOGFILE, RAW_LOGFILE_IMAGE, raw_pack_logfile, raw_unpack_logfile>;

// The forms of a record that travels as its image alone, and of its lists.
#define S_RECORD_FORM(NAME, T, IMAGE)                                                              \
    int32_t raw_read_##NAME(RAW_IO *io, T *record)                                                 \
    {                                                                                              \
        return IMAGE::read(io, record);                                                            \
    }                                                                                              \
    int32_t raw_write_##NAME(RAW_IO *io, const T *record)                                          \
    {                                                                                              \
        return IMAGE::write(io, record);                                                           \
    }
// A list form goes out as a 32-bit count followed by that many images; the reader's capacity
// bounds the count it accepts.
#define S_LIST_FORM(NAME, T, IMAGE)                                                                \
    int32_t raw_read_##NAME(RAW_IO *io, T *records, int32_t capacity, int32_t *count)              \
    {                                                                                              \
        return S_read_image_list<IMAGE>(io, records, capacity, count);                             \
    }                                                                                              \
    int32_t raw_write_##NAME(RAW_IO *io, const T *records, int32_t count)                          \
    {                                                                                              \
        return S_write_image_list<IMAGE>(io, records, count);                                      \
    }

// Each line below expands to a pair of exported functions: S_RECORD_FORM(envp, ...) defines
// raw_read_envp and raw_write_envp, and S_LIST_FORM(metadata_list, ...) defines
// raw_read_metadata_list(io, records, capacity, count) and raw_write_metadata_list(io, records,
// count).
S_RECORD_FORM(envp, ENVELOPE, S_envelope_image)
S_RECORD_FORM(date, VE_DATE, S_date_image)
S_RECORD_FORM(ve_si_stats, VE_SPIDX_STATS, S_spidx_image)
S_RECORD_FORM(ve_layer_stats, VE_LAYER_STATS, S_layer_stats_image)
S_LIST_FORM(ve_layer_locks_list, VE_LAYER_LOCKS, S_layer_locks_image)
S_LIST_FORM(ve_table_lock_list, VE_TABLE_LOCK, S_table_lock_image)
S_LIST_FORM(ve_version_lock_list, VE_VERSION_LOCK, S_version_lock_image)
S_RECORD_FORM(object_lock, VE_OBJECT_LOCK, S_object_lock_image)
S_LIST_FORM(object_lock_list, VE_OBJECT_LOCK, S_object_lock_image)
S_RECORD_FORM(registration, REGISTRATION, S_registration_image)
S_LIST_FORM(registration_list, REGISTRATION, S_registration_image)
S_RECORD_FORM(metadata, METADATA, S_metadata_image)
S_LIST_FORM(metadata_list, METADATA, S_metadata_image)
S_RECORD_FORM(rasterband, RASTERBAND, S_rasterband_image)
S_LIST_FORM(rasterband_list, RASTERBAND, S_rasterband_image)
S_RECORD_FORM(raster, RASTER, S_raster_image)
S_RECORD_FORM(rasterattr, RASTERATTR, S_rasterattr_image)
S_RECORD_FORM(version, VERSION, S_version_image)
S_LIST_FORM(version_list, VERSION, S_version_image)
S_RECORD_FORM(logfile, LOGFILE, S_logfile_image)
S_LIST_FORM(logfile_list, LOGFILE, S_logfile_image)
#undef S_RECORD_FORM
#undef S_LIST_FORM

// ---- Arrays, blocks, strings -----------------------------------------------

template <typename T> static int32_t S_read_known(RAW_IO *io, T *values, int32_t count)
{
    // No count goes on the wire for these arrays: both ends must already agree on count, and only
    // the values travel.
    if (count < 0)
        return ZE_INVALID_ARGUMENT;
    if (count > 0 && values == nullptr)
        return ZE_NULL_POINTER;
    return S_get_array(io, values, static_cast<size_t>(count));
}

template <typename T> static int32_t S_write_known(RAW_IO *io, const T *values, int32_t count)
{
    // The same argument rule as for lists: a negative count is refused, and a null array only with
    // count 0.
    int32_t rc = S_check_list_in(values, count);
    return rc != 0 ? rc : S_put_array(io, values, static_cast<size_t>(count));
}

// Feature ids travel as 32-bit longs, count of them, with no count in front.
int32_t raw_read_fid_array(RAW_IO *io, int32_t *ids, int32_t count)
{
    return S_read_known(io, ids, count);
}

int32_t raw_write_fid_array(RAW_IO *io, const int32_t *ids, int32_t count)
{
    return S_write_known(io, ids, count);
}

// Doubles travel as eight bytes each, count of them, with no count in front.
int32_t raw_read_lfloat_array(RAW_IO *io, double *values, int32_t count)
{
    return S_read_known(io, values, count);
}

int32_t raw_write_lfloat_array(RAW_IO *io, const double *values, int32_t count)
{
    return S_write_known(io, values, count);
}

// Bytes of an opaque block, length of them, with no length in front.
int32_t raw_read_block(RAW_IO *io, void *buffer, int32_t length)
{
    return S_read_known(io, static_cast<uint8_t *>(buffer), length);
}

int32_t raw_write_block(RAW_IO *io, const void *buffer, int32_t length)
{
    return S_write_known(io, static_cast<const uint8_t *>(buffer), length);
}

int32_t raw_read_short_array(RAW_IO *io, int16_t *count, int16_t *values, int16_t capacity)
{
    int16_t n;
    // values may be null only when the capacity leaves no room for any.
    if (count == nullptr || (values == nullptr && capacity > 0))
        return ZE_NULL_POINTER;
    // Unlike the long-counted lists, this array's count is a 16-bit short on the wire.
    if (S_get_i16(io, &n) != 0)
        return ZE_FAILURE;
    // The count must fit the capacity; *count is written only after every value has arrived.
    if (n < 0 || n > capacity)
        return ZE_FAILURE;
    if (S_get_array(io, values, static_cast<size_t>(n)) != 0)
        return ZE_FAILURE;
    *count = n;
    return ZE_SUCCESS;
}

int32_t raw_write_short_array(RAW_IO *io, int16_t count, const int16_t *values)
{
    int32_t rc = S_check_list_in(values, count);
    if (rc != 0)
        return rc;
    // A 16-bit count, then the values; the check above has already refused a negative count.
    if (S_put_i16(io, count) != 0)
        return ZE_FAILURE;
    return S_put_array(io, values, static_cast<size_t>(count));
}

int32_t raw_read_string(RAW_IO *io, char *buffer, int32_t capacity)
{
    if (buffer == nullptr)
        return ZE_NULL_POINTER;
    // At least one byte is needed for the terminator, even for an empty string.
    if (capacity < 1)
        return ZE_INVALID_ARGUMENT;
    return S_get_text(io, buffer, static_cast<size_t>(capacity));
}

int32_t raw_write_string(RAW_IO *io, const char *string)
{
    // No limit on length here beyond what fits an int32; a null string is sent as length 0.
    return S_put_text(io, string, static_cast<size_t>(INT32_MAX));
}

int32_t raw_read_dynamic_string(RAW_IO *io, char **string)
{
    if (string == nullptr)
        return ZE_NULL_POINTER;
    // Empty or null on the sending side reads back as a null pointer here.
    return S_get_new_text(io, string, ZE_BUFFER_NO_MEMORY);
}

int32_t raw_write_dynamic_string(RAW_IO *io, const char *string)
{
    // The same wire form as raw_write_string, so either reader can take it.
    return S_put_text(io, string, static_cast<size_t>(INT32_MAX));
}

int32_t raw_read_blob_seg(RAW_IO *io, void *buffer, int32_t capacity, int32_t *length,
                          int32_t *last)
{
    // An eight-byte head: the segment length at offset 0 and the last flag at offset 4, read in
    // one piece.
    uint8_t head[8];
    if (length == nullptr || last == nullptr || (buffer == nullptr && capacity > 0))
        return ZE_NULL_POINTER;
    if (S_get(io, head, sizeof head) != 0)
        return ZE_FAILURE;
    int32_t n = raw_get_i32(head);
    // The length must fit the caller's buffer; *length and *last are set only after the bytes have
    // arrived.
    if (n < 0 || n > capacity)
        return ZE_FAILURE;
    if (S_get(io, buffer, static_cast<size_t>(n)) != 0)
        return ZE_FAILURE;
    *length = n;
    *last = raw_get_i32(head + 4);
    return ZE_SUCCESS;
}

int32_t raw_write_blob_seg(RAW_IO *io, const void *buffer, int32_t length, int32_t last)
{
    // A negative length is refused, and a null buffer only with length 0.
    int32_t rc = S_check_list_in(static_cast<const uint8_t *>(buffer), length);
    if (rc != 0)
        return rc;
    uint8_t head[8];
    raw_put_i32(head, length);
    raw_put_i32(head + 4, last);
    // The head goes out as one piece and the bytes as another, mirroring the reader.
    if (S_put(io, head, sizeof head) != 0)
        return ZE_FAILURE;
    return S_put(io, buffer, static_cast<size_t>(length));
}

// ---- Release ---------------------------------------------------------------

int32_t raw_read_release(RAW_IO *io, RELEASE *release, int32_t old)
{
    // The buffer is sized for the current image; the old form reads RAW_RELEASE_OLD_IMAGE bytes
    // into it and is decoded by its own unpacker.
    uint8_t image[RAW_RELEASE_IMAGE];
    if (release == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, image, old ? RAW_RELEASE_OLD_IMAGE : RAW_RELEASE_IMAGE) != 0)
        return ZE_FAILURE;
    if (old)
        raw_unpack_release_old(image, release);
    else
        raw_unpack_release(image, release);
    return ZE_SUCCESS;
}

int32_t raw_write_release(RAW_IO *io, const RELEASE *release)
{
    uint8_t image[RAW_RELEASE_IMAGE];
    if (release == nullptr)
        return ZE_NULL_POINTER;
    // The writer always sends the current image; choosing the old form is left to the reader's old
    // argument.
    raw_pack_release(release, image);
    return S_put(io, image, sizeof image);
}

// ---- Features --------------------------------------------------------------

// Writers of features name the failed step as the engine always has.
static int32_t S_put_step(RAW_IO *io, const void *src, size_t n, const char *step)
{
    if (S_put(io, src, n) == 0)
        return ZE_SUCCESS;
    // On failure the step's name and errno, as left by the transport or the C library, go to
    // stderr before the failure is returned.
    fprintf(stderr, "%s: errno = %d\n", step, errno);
    return ZE_FAILURE;
}

int32_t raw_write_compressed_feature(RAW_IO *io, const FEATURE_STRUCT *feature)
{
    if (feature == nullptr)
        return ZE_NULL_POINTER;
    int32_t size = 0;
    // The size comes from the compressed buffer itself; without a buffer it stays 0 and no buffer
    // bytes follow.
    if (feature->compressed != nullptr && (size = VES_get_compressed_buffer_size(feature)) < 0)
        return size; // a corrupt buffer is never sent
    // The flags byte is looked at only when a buffer of nonzero size exists.
    const bool anno = size > 0 && (feature->compressed[VE_COMP_FLAGS_OFFSET] & VE_COMP_FLAG_ANNO);
    // The 16-byte head holds id, point count, entity type and size; it goes out as 12 bytes and
    // then 4, so the size piece has its own step name, and the reader takes the same two pieces.
    uint8_t head[16];
    raw_put_i32(head, feature->feature_id);
    raw_put_i32(head + 4, feature->num_points);
    raw_put_i32(head + 8, feature->entity_type);
    raw_put_i32(head + 12, size);
    if (S_put(io, head, 12) != 0 ||
        S_put_step(io, head + 12, 4, "WRITE COMPRESSED FEATURE BUFFER SIZE") != 0)
        return ZE_FAILURE;
    // With size 0 nothing is sent here; S_put accepts the null buffer because the length is 0.
    if (S_put_step(io, feature->compressed, static_cast<size_t>(size),
                   "WRITE COMPRESSED FEATURE BUFFER") != 0)
        return ZE_FAILURE;
    // The text follows whenever the flags promise it, so that the reader,
    // who decides by the same flags, stays in step.
    if (anno)
        return S_put_text(io, feature->anno != nullptr ? feature->anno->text : nullptr,
                          RAW_ANNO_TEXT_ROOM - 1);
    return ZE_SUCCESS;
}

int32_t raw_read_compressed_feature(RAW_IO *io, FEATURE_STRUCT *feature)
{
    // Twelve bytes of id, points and type, then the size, as the writer sends them.
    uint8_t head[12];
    int32_t size;
    if (feature == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, head, sizeof head) != 0 || S_get_i32(io, &size) != 0)
        return ZE_FAILURE;
    feature->feature_id = raw_get_i32(head);
    feature->num_points = raw_get_i32(head + 4);
    // The entity type travels as a long but is kept as 16 bits.
    feature->entity_type = static_cast<uint16_t>(raw_get_i32(head + 8));
    // The size is 0, or from VE_COMP_HEADER_BYTES up to RAW_MAX_BYTES, so a nonempty buffer always
    // has at least a header to validate.
    if (size < 0 || size > RAW_MAX_BYTES || (size > 0 && size < VE_COMP_HEADER_BYTES))
        return ZE_FAILURE;
    bool anno = false;
    if (size > 0) {
        // The feature's own block is reused; with no block or no capacity the room is 0 and the
        // block is grown from nothing as the bytes arrive.
        uint8_t *block = feature->compressed;
        size_t room = block != nullptr && feature->compressed_capacity > 0
                          ? static_cast<size_t>(feature->compressed_capacity)
                          : 0;
        int32_t rc =
            S_get_growing(io, static_cast<size_t>(size), &block, &room, ZE_BUFFER_NO_MEMORY);
        // Block and capacity are stored back before rc is looked at, so a block that grew during a
        // failed read stays with the feature rather than being lost.
        feature->compressed = block;
        feature->compressed_capacity = static_cast<int32_t>(room);
        if (rc != 0)
            return rc;
        // The bytes must be one compressed feature of exactly the size sent.
        if (VES_get_compressed_buffer_size(feature) != size)
            return ZE_FAILURE;
        // The annotation flag is read only after the buffer has passed validation.
        anno = (feature->compressed[VE_COMP_FLAGS_OFFSET] & VE_COMP_FLAG_ANNO) != 0;
    } else if (feature->compressed != nullptr &&
               feature->compressed_capacity >= VE_COMP_HEADER_BYTES) {
        // Nothing came: leave an empty feature, not the last one's bytes.
        std::memset(feature->compressed, 0, VE_COMP_HEADER_BYTES);
    }
    // Whenever the flag is set a text follows, so it is read even without an annotation to hold
    // it, into a scratch buffer, to keep the stream in step with the writer.
    if (anno) {
        char scratch[RAW_ANNO_TEXT_ROOM];
        char *text = feature->anno != nullptr ? feature->anno->text : scratch;
        return S_get_text(io, text, RAW_ANNO_TEXT_ROOM);
    }
    // No text came, so any text left from an earlier feature is cleared.
    if (feature->anno != nullptr)
        feature->anno->text[0] = '\0';
    return ZE_SUCCESS;
}

int32_t raw_writef(RAW_IO *io, const FEATURE_STRUCT *feature)
{
    if (feature == nullptr)
        return ZE_NULL_POINTER;
    // A negative point count is refused before anything is sent, and points must be present for a
    // nonzero count.
    const int32_t n = feature->num_points;
    if (n < 0)
        return ZE_INVALID_ARGUMENT;
    if (n > 0 && feature->points == nullptr)
        return ZE_NULL_POINTER;
    uint8_t image[RAW_FEATURE_IMAGE];
    // The fixed image goes first; the reader learns from its unpacked form whether z values and
    // measures follow.
    raw_pack_feature(feature, image);
    if (S_put_step(io, image, sizeof image, "WRITE FEAT") != 0)
        return ZE_FAILURE;
    // A feature without points is its image alone; raw_readf stops at the same place.
    if (n == 0)
        return ZE_SUCCESS;
    // POINT is two 32-bit ordinates, so n points travel as 2n longs in x, y order.
    static_assert(sizeof(POINT) == 8);
    const size_t count = static_cast<size_t>(n);
    if (S_put_array(io, reinterpret_cast<const int32_t *>(feature->points), 2 * count) != 0) {
        fprintf(stderr, "%s: errno = %d\n", "WRITE XY PTS", errno);
        return ZE_FAILURE;
    }
    // Z values and measures go out, each as one array of n longs, only when the feature has them.
    if (feature->z_values != nullptr && S_put_array(io, feature->z_values, count) != 0) {
        fprintf(stderr, "%s: errno = %d\n", "WRITE Z PTS", errno);
        return ZE_FAILURE;
    }
    if (feature->measures != nullptr && S_put_array(io, feature->measures, count) != 0) {
        fprintf(stderr, "%s: errno = %d\n", "WRITE M VALS", errno);
        return ZE_FAILURE;
    }
    return ZE_SUCCESS;
}

// Longs received as raw bytes, put into host order where that is not little
// endian.
static void S_from_little(int32_t *values, size_t count)
{
    // Off little-endian hosts the bytes received in place are decoded one long at a time into host
    // order; on little-endian hosts nothing happens.
    if constexpr (!S_little)
        for (size_t i = 0; i < count; i++)
            values[i] = raw_get_i32(reinterpret_cast<const uint8_t *>(&values[i]));
}

// Z values or measures that the sender sends (follow) into the receiver's
// array (or dropped without one); an array for which none come is zeroed.
static int32_t S_get_ordinates(RAW_IO *io, bool follow, int32_t *array, size_t count)
{
    // With values coming and no array to take them, count * 4 bytes are skipped: 3 values and no
    // array skip 12 bytes.
    if (follow)
        return array != nullptr ? S_get_array(io, array, count) : S_skip(io, count * 4);
    // No values came, so an array the receiver has is zeroed rather than left holding an earlier
    // feature's values.
    if (array != nullptr)
        std::memset(array, 0, count * sizeof(int32_t));
    return ZE_SUCCESS;
}

int32_t raw_readf(RAW_IO *io, FEATURE_STRUCT *feature, int32_t allocate)
{
    if (feature == nullptr)
        return ZE_NULL_POINTER;
    // The caller's arrays are noted before the image is unpacked into the record; the path without
    // allocation fills these.
    POINT *points = feature->points;
    int32_t *z_values = feature->z_values, *measures = feature->measures;
    uint8_t image[RAW_FEATURE_IMAGE];
    if (S_get(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    // raw_unpack_feature answers the presence flags, among them RAW_HAS_Z and RAW_HAS_MEASURES.
    const uint32_t presence = raw_unpack_feature(image, feature);
    const int32_t n = feature->num_points;
    // The point count from the wire is bounded by RAW_MAX_POINTS before any point is read.
    if (n < 0 || n > RAW_MAX_POINTS)
        return ZE_FAILURE;
    // No points means nothing more follows the image.
    if (n == 0)
        return ZE_SUCCESS;
    const size_t count = static_cast<size_t>(n);
    const bool with_z = presence & RAW_HAS_Z, with_m = presence & RAW_HAS_MEASURES;
    if (allocate) {
        // New arrays, each grown as its values arrive.
        S_owned<uint8_t> xy, z, m;
        // The blocks are read in wire order (points, then z values, then measures), each grown as
        // its bytes arrive.
        int32_t rc = S_get_new_block(io, count * sizeof(POINT), xy, ZE_BUFFER_NO_MEMORY);
        if (rc == 0 && with_z)
            rc = S_get_new_block(io, count * sizeof(int32_t), z, ZE_BUFFER_NO_MEMORY);
        if (rc == 0 && with_m)
            rc = S_get_new_block(io, count * sizeof(int32_t), m, ZE_BUFFER_NO_MEMORY);
        // On any failure the S_owned blocks free themselves, and none of them has been put in the
        // record.
        if (rc != 0)
            return rc;
        // A block never read is still null, so an absent z or measure array becomes a null pointer
        // in the record.
        feature->points = reinterpret_cast<POINT *>(xy.release());
        feature->z_values = reinterpret_cast<int32_t *>(z.release());
        feature->measures = reinterpret_cast<int32_t *>(m.release());
        // The new arrays hold exactly n points, which allocated_points now records.
        feature->allocated_points = n;
        S_from_little(reinterpret_cast<int32_t *>(feature->points), 2 * count);
        S_from_little(feature->z_values, with_z ? count : 0);
        S_from_little(feature->measures, with_m ? count : 0);
        return ZE_SUCCESS;
    }
    // Without allocation the receiver's arrays must hold every point: with allocated_points 100
    // and n 150 the read fails before any point is taken.
    if (points == nullptr || feature->allocated_points < n)
        return ZE_FAILURE; // more points than the receiver's arrays hold
    if (S_get_array(io, reinterpret_cast<int32_t *>(points), 2 * count) != 0 ||
        S_get_ordinates(io, with_z, z_values, count) != 0 ||
        S_get_ordinates(io, with_m, measures, count) != 0)
        return ZE_FAILURE;
    return ZE_SUCCESS;
}

// ---- Coordinate references and the records that carry one ------------------

int32_t raw_read_coordref(RAW_IO *io, COORDREF *coordref, int32_t old)
{
    // The image starts zeroed, so bytes beyond RAW_COORDREF_OLD_IMAGE stay 0 when the old form is
    // read.
    uint8_t image[RAW_COORDREF_IMAGE] = {};
    if (coordref == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, image, old ? RAW_COORDREF_OLD_IMAGE : RAW_COORDREF_IMAGE) != 0)
        return ZE_FAILURE;
    raw_unpack_coordref(image, coordref);
    // Any previous text is freed before the new one is read; if that read fails, srtext is left
    // null.
    std::free(coordref->srtext);
    coordref->srtext = nullptr;
    return S_get_new_text(io, &coordref->srtext, ZE_BUFFER_NO_MEMORY);
}

int32_t raw_write_coordref(RAW_IO *io, const COORDREF *coordref, int32_t old)
{
    uint8_t image[RAW_COORDREF_IMAGE];
    if (coordref == nullptr)
        return ZE_NULL_POINTER;
    raw_pack_coordref(coordref, image);
    // The image is packed in the current layout, and only the first RAW_COORDREF_OLD_IMAGE bytes
    // go out for the old form.
    if (S_put(io, image, old ? RAW_COORDREF_OLD_IMAGE : RAW_COORDREF_IMAGE) != 0)
        return ZE_FAILURE;
    // The text follows the image, unbounded apart from the int32 length; a null text goes as
    // length 0.
    return S_put_text(io, coordref->srtext, static_cast<size_t>(INT32_MAX));
}

// The record's coordinate reference, created when it has none.
static int32_t S_own_coordref(COORDREF **slot)
{
    if (*slot != nullptr)
        return ZE_SUCCESS;
    // A new coordinate reference comes from MoxCoordRefCreate, and its error code is mapped to
    // this file's codes.
    return VES_map_shape_error_to_zel(MoxCoordRefCreate(slot));
}

int32_t raw_read_layer(RAW_IO *io, LAYER *layer, int32_t old)
{
    // Zeroed, so the bytes the old form does not carry unpack as zero.
    uint8_t image[RAW_LAYER_IMAGE] = {};
    if (layer == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, image, old ? RAW_LAYER_OLD_IMAGE : RAW_LAYER_IMAGE) != 0)
        return ZE_FAILURE;
    raw_unpack_layer(image, layer);
    // The old form carries no layer mask or base layer id, so both are set to 0 rather than taken
    // from the zeroed image.
    if (old) {
        layer->layer_mask = 0;
        layer->base_layer_id = 0;
    }
    // The layer's coordinate reference, created here when absent, is read in the same form (old or
    // current) as the layer.
    int32_t rc = S_own_coordref(&layer->coordref);
    return rc != 0 ? rc : raw_read_coordref(io, layer->coordref, old);
}

int32_t raw_write_layer(RAW_IO *io, const LAYER *layer, int32_t old)
{
    uint8_t image[RAW_LAYER_IMAGE];
    // A layer is sent only with its coordinate reference, since the reader always expects one
    // after the image.
    if (layer == nullptr || layer->coordref == nullptr)
        return ZE_NULL_POINTER;
    raw_pack_layer(layer, image);
    if (S_put(io, image, old ? RAW_LAYER_OLD_IMAGE : RAW_LAYER_IMAGE) != 0)
        return ZE_FAILURE;
    return raw_write_coordref(io, layer->coordref, old);
}

// Records that carry a coordinate reference must have one to be sent.
template <typename T> static int32_t S_has_coordref(const T *record)
{
    // Used by the list writers, so that a record without a reference stops the list before its
    // count is sent.
    return record->coordref != nullptr ? ZE_SUCCESS : ZE_NULL_POINTER;
}

int32_t raw_read_layer_list(RAW_IO *io, LAYER *layers, int32_t capacity, int32_t *count,
                            int32_t old)
{
    // The lambda captures old as well as io, so every layer in the list is read in the same form.
    return S_read_list(io, layers, capacity, count,
                       [&](LAYER *layer) { return raw_read_layer(io, layer, old); });
}

int32_t raw_write_layer_list(RAW_IO *io, const LAYER *layers, int32_t count, int32_t old)
{
    return S_write_list(io, layers, count, S_has_coordref<LAYER>,
                        [&](const LAYER *layer) { return raw_write_layer(io, layer, old); });
}

int32_t raw_read_spatialref(RAW_IO *io, VE_SPATIALREF *spatialref)
{
    // A spatial reference image is always followed by a coordinate reference in its current form.
    uint8_t image[RAW_SPATIALREF_IMAGE];
    if (spatialref == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    raw_unpack_spatialref(image, spatialref);
    int32_t rc = S_own_coordref(&spatialref->coordref);
    return rc != 0 ? rc : raw_read_coordref(io, spatialref->coordref, 0);
}

int32_t raw_write_spatialref(RAW_IO *io, const VE_SPATIALREF *spatialref)
{
    uint8_t image[RAW_SPATIALREF_IMAGE];
    // As with layers, the reader always expects a coordinate reference after the image.
    if (spatialref == nullptr || spatialref->coordref == nullptr)
        return ZE_NULL_POINTER;
    raw_pack_spatialref(spatialref, image);
    if (S_put(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    return raw_write_coordref(io, spatialref->coordref, 0);
}

int32_t raw_read_spatialref_list(RAW_IO *io, VE_SPATIALREF *spatialrefs, int32_t capacity,
                                 int32_t *count)
{
    return S_read_list(io, spatialrefs, capacity, count,
                       [io](VE_SPATIALREF *r) { return raw_read_spatialref(io, r); });
}

int32_t raw_write_spatialref_list(RAW_IO *io, const VE_SPATIALREF *spatialrefs, int32_t count)
{
    return S_write_list(io, spatialrefs, count, S_has_coordref<VE_SPATIALREF>,
                        [io](const VE_SPATIALREF *r) { return raw_write_spatialref(io, r); });
}

int32_t raw_read_rastercolumn(RAW_IO *io, RASTERCOLUMN *column)
{
    uint8_t image[RAW_RASTERCOLUMN_IMAGE];
    if (column == nullptr)
        return ZE_NULL_POINTER;
    if (S_get(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    // The presence flags in the image say whether a coordinate reference follows; without one, any
    // reference the column held is freed and nothing more is read.
    if ((raw_unpack_rastercolumn(image, column) & RAW_HAS_COORDREF) == 0) {
        MoxCoordRefFree(column->coordref);
        column->coordref = nullptr;
        return ZE_SUCCESS;
    }
    int32_t rc = S_own_coordref(&column->coordref);
    return rc != 0 ? rc : raw_read_coordref(io, column->coordref, 0);
}

int32_t raw_write_rastercolumn(RAW_IO *io, const RASTERCOLUMN *column)
{
    uint8_t image[RAW_RASTERCOLUMN_IMAGE];
    if (column == nullptr)
        return ZE_NULL_POINTER;
    raw_pack_rastercolumn(column, image);
    if (S_put(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    // The reference follows only when the column has one, and the reader goes by the flag in the
    // image.
    return column->coordref != nullptr ? raw_write_coordref(io, column->coordref, 0) : ZE_SUCCESS;
}

int32_t raw_read_rastercolumn_list(RAW_IO *io, RASTERCOLUMN *columns, int32_t capacity,
                                   int32_t *count)
{
    return S_read_list(io, columns, capacity, count,
                       [io](RASTERCOLUMN *c) { return raw_read_rastercolumn(io, c); });
}

int32_t raw_write_rastercolumn_list(RAW_IO *io, const RASTERCOLUMN *columns, int32_t count)
{
    // Columns need no vetting because one without a coordinate reference is sent without it.
    return S_write_list(io, columns, count, S_any<RASTERCOLUMN>,
                        [io](const RASTERCOLUMN *c) { return raw_write_rastercolumn(io, c); });
}

// ---- SQL construct and query description -----------------------------------

void raw_construct_clear(VE_SQL_CONSTRUCT *construct)
{
    if (construct == nullptr)
        return;
    // Both blocks are freed and the record zeroed, so clearing it twice is harmless.
    std::free(construct->tables);
    std::free(construct->where);
    *construct = VE_SQL_CONSTRUCT{};
}

int32_t raw_read_construct(RAW_IO *io, VE_SQL_CONSTRUCT *construct)
{
    int32_t n;
    if (construct == nullptr)
        return ZE_NULL_POINTER;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    // The table count is bounded by RAW_MAX_ITEMS; each name must fit RAW_CONSTRUCT_TABLE_ROOM
    // bytes.
    if (n < 0 || n > RAW_MAX_ITEMS)
        return ZE_FAILURE;
    char **tables = nullptr;
    int32_t rc = S_get_names(io, n, RAW_CONSTRUCT_TABLE_ROOM, &tables, ZE_OUT_OF_MEMORY);
    if (rc != 0)
        return rc;
    // The table array is owned here until the where text has arrived, so a failure frees it.
    S_owned<char *> owned(tables);
    char *where = nullptr;
    if ((rc = S_get_new_text(io, &where, ZE_OUT_OF_MEMORY)) != 0)
        return rc;
    // The record is written only once everything has arrived; what it held before is overwritten,
    // not freed.
    construct->num_tables = n;
    construct->tables = owned.release();
    construct->where = where;
    return ZE_SUCCESS;
}

int32_t raw_write_construct(RAW_IO *io, const VE_SQL_CONSTRUCT *construct)
{
    // A null construct goes out as zero tables and an empty where clause, the same bytes as an
    // empty construct.
    const int32_t n = construct != nullptr ? construct->num_tables : 0;
    int32_t rc = S_check_list_in(construct != nullptr ? construct->tables : nullptr, n);
    if (rc != 0)
        return rc;
    if (S_put_i32(io, n) != 0)
        return ZE_FAILURE;
    // The names are sent with no limit on length; the reader still accepts only names that fit its
    // slots.
    if (n > 0 && S_put_names(io, construct->tables, n, static_cast<size_t>(INT32_MAX)) != 0)
        return ZE_FAILURE;
    return S_put_text(io, construct != nullptr ? construct->where : nullptr,
                      static_cast<size_t>(INT32_MAX));
}

void raw_queryinfo_clear(VE_QUERYINFO *info)
{
    if (info == nullptr)
        return;
    // The construct's own blocks are freed before the construct itself.
    std::free(info->columns);
    raw_construct_clear(info->construct);
    std::free(info->construct);
    std::free(info->by_clause);
    std::free(info->hints);
    std::free(info->logfile);
    // reserved survives the clearing; every other field ends up zeroed or null.
    const int32_t first = info->reserved;
    *info = VE_QUERYINFO{};
    info->reserved = first;
}

int32_t raw_read_queryinfo(RAW_IO *io, VE_QUERYINFO *info)
{
    if (info == nullptr)
        return ZE_INVALID_QUERYINFO_OBJECT;
    // Read into a record of our own, so that a failure leaves the caller's
    // untouched and frees everything read so far.
    VE_QUERYINFO got = {};
    // The guard clears got on every early return, freeing whatever was read before the failure.
    auto guard = std::unique_ptr<VE_QUERYINFO, void (*)(VE_QUERYINFO *)>(&got, raw_queryinfo_clear);
    int32_t n, rc;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    if (n < 0 || n > RAW_MAX_ITEMS)
        return ZE_FAILURE;
    // The column count is kept as a 16-bit field of the record.
    got.num_columns = static_cast<int16_t>(n);
    if ((rc = S_get_names(io, n, RAW_QUERY_COLUMN_ROOM, &got.columns, ZE_FAILURE)) != 0)
        return rc;
    got.construct = static_cast<VE_SQL_CONSTRUCT *>(std::calloc(1, sizeof(VE_SQL_CONSTRUCT)));
    if (got.construct == nullptr)
        return ZE_FAILURE;
    // Wire order: columns, construct, query type, the by clause, hints, the log file name, then
    // last; raw_write_queryinfo sends them in the same order.
    if ((rc = raw_read_construct(io, got.construct)) != 0 ||
        (rc = S_get_i32(io, &got.query_type)) != 0 ||
        (rc = S_get_new_text(io, &got.by_clause, ZE_OUT_OF_MEMORY)) != 0)
        return rc;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    if (n < 0 || n > RAW_MAX_ITEMS)
        return ZE_FAILURE;
    got.num_hints = n;
    if ((rc = S_get_names(io, n, RAW_QUERY_HINT_ROOM, &got.hints, ZE_FAILURE)) != 0 ||
        (rc = S_get_new_text(io, &got.logfile, ZE_OUT_OF_MEMORY)) != 0 ||
        (rc = S_get_i32(io, &got.last)) != 0)
        return rc;
    // The caller's reserved value is carried over, then the whole record is replaced and the guard
    // released so nothing read is freed.
    got.reserved = info->reserved;
    *info = got;
    guard.release();
    return ZE_SUCCESS;
}

int32_t raw_write_queryinfo(RAW_IO *io, const VE_QUERYINFO *info)
{
    // A null description is sent as an empty one.
    static const VE_QUERYINFO none = {};
    if (info == nullptr)
        info = &none;
    int32_t rc;
    // All three lists are checked before anything is sent, so a bad list means no byte of the
    // description goes out.
    if ((rc = S_check_list_in(info->columns, info->num_columns)) != 0 ||
        (rc = S_check_list_in(info->hints, info->num_hints)) != 0)
        return rc;
    const VE_SQL_CONSTRUCT *c = info->construct;
    if (c != nullptr && (rc = S_check_list_in(c->tables, c->num_tables)) != 0)
        return rc;
    if (S_put_i32(io, info->num_columns) != 0 ||
        S_put_names(io, info->columns, info->num_columns, static_cast<size_t>(INT32_MAX)) != 0 ||
        raw_write_construct(io, c) != 0 || S_put_i32(io, info->query_type) != 0 ||
        S_put_text(io, info->by_clause, static_cast<size_t>(INT32_MAX)) != 0 ||
        S_put_i32(io, info->num_hints) != 0 ||
        S_put_names(io, info->hints, info->num_hints, static_cast<size_t>(INT32_MAX)) != 0 ||
        S_put_text(io, info->logfile, static_cast<size_t>(INT32_MAX)) != 0 ||
        S_put_i32(io, info->last) != 0)
        return ZE_FAILURE;
    return ZE_SUCCESS;
}

// ---- Column definitions, input descriptors ----------------------------------

// A short-counted array the reader allocates (null for 0); Get reads one
// element.
template <typename T, typename Get>
static int32_t S_read_new_array(RAW_IO *io, int16_t *count, T **out, Get get)
{
    int16_t n;
    if (count == nullptr || out == nullptr)
        return ZE_NULL_POINTER;
    if (S_get_i16(io, &n) != 0)
        return ZE_FAILURE;
    // A 16-bit count; negative counts fail, and zero leaves *out null.
    if (n < 0)
        return ZE_FAILURE;
    S_owned<T> array;
    if (n > 0) {
        // calloc zeroes the elements, so fields an image does not set start at zero.
        array.reset(static_cast<T *>(std::calloc(static_cast<size_t>(n), sizeof(T))));
        if (!array)
            return ZE_BUFFER_NO_MEMORY;
    }
    for (int16_t i = 0; i < n; i++) {
        // On failure the array is freed and neither *count nor *out is touched.
        int32_t rc = get(&array.get()[i]);
        if (rc != 0)
            return rc;
    }
    *count = n;
    *out = array.release();
    return ZE_SUCCESS;
}

int32_t raw_read_column_def(RAW_IO *io, int16_t *count, DB_COLUMN_DEF **defs, int32_t old)
{
    return S_read_new_array(io, count, defs, [&](DB_COLUMN_DEF *def) {
        // Zeroed, so the fields the old form does not carry start at zero.
        uint8_t image[RAW_COLUMN_DEF_IMAGE] = {};
        if (S_get(io, image, old ? RAW_COLUMN_DEF_OLD_IMAGE : RAW_COLUMN_DEF_IMAGE) != 0)
            return ZE_FAILURE;
        raw_unpack_column_def(image, def);
        // The old form has no row id kind, so it is set to DB_ROWID_NONE.
        if (old)
            def->rowid_kind = DB_ROWID_NONE;
        return ZE_SUCCESS;
    });
}

int32_t raw_write_column_def(RAW_IO *io, int16_t count, const DB_COLUMN_DEF *defs, int32_t old)
{
    int32_t rc = S_check_list_in(defs, count);
    if (rc != 0)
        return rc;
    if (S_put_i16(io, count) != 0)
        return ZE_FAILURE;
    for (int16_t i = 0; i < count; i++) {
        uint8_t image[RAW_COLUMN_DEF_IMAGE];
        // Each definition is packed in the current layout, and only the old image's length is sent
        // for the old form.
        raw_pack_column_def(&defs[i], image);
        if (S_put(io, image, old ? RAW_COLUMN_DEF_OLD_IMAGE : RAW_COLUMN_DEF_IMAGE) != 0)
            return ZE_FAILURE;
    }
    return ZE_SUCCESS;
}

int32_t raw_read_input_desc(RAW_IO *io, int16_t *count, VE_INPUT_DESC **descs)
{
    return S_read_new_array(io, count, descs, [&](VE_INPUT_DESC *desc) {
        uint8_t image[RAW_INPUT_DESC_IMAGE];
        if (S_get(io, image, sizeof image) != 0)
            return ZE_FAILURE;
        raw_unpack_input_desc(image, desc);
        return ZE_SUCCESS;
    });
}

int32_t raw_write_input_desc(RAW_IO *io, int16_t count, const VE_INPUT_DESC *descs)
{
    int32_t rc = S_check_list_in(descs, count);
    if (rc != 0)
        return rc;
    if (S_put_i16(io, count) != 0)
        return ZE_FAILURE;
    for (int16_t i = 0; i < count; i++) {
        uint8_t image[RAW_INPUT_DESC_IMAGE];
        raw_pack_input_desc(&descs[i], image);
        if (S_put(io, image, sizeof image) != 0)
            return ZE_FAILURE;
    }
    return ZE_SUCCESS;
}

// ---- Spatial filters -------------------------------------------------------

void raw_filter_array_free(int16_t count, VE_FILTER *filters)
{
    if (filters == nullptr)
        return;
    for (int16_t i = 0; i < count; i++) {
        // Only shape filters own a shape; other filters and empty slots are passed over.
        if (filters[i].filter_type != VE_SHAPE_FILTER || filters[i].shape == nullptr)
            continue;
        FEATURE_STRUCT *shape = filters[i].shape;
        MoxCoordRefFree(shape->coordref);
        shape->coordref = nullptr;
        VES_comp_feature_free(shape);
        std::free(shape);
    }
    // The relation slots share the filters' block, so this one free releases them as well.
    std::free(filters);
}

int32_t raw_read_filter_array(RAW_IO *io, int16_t *count, VE_FILTER **filters, int32_t form)
{
    // RAW_FILTERS_OLD uses the old filter image and old coordinate references; any form other than
    // RAW_FILTERS_CURRENT keeps the old coordinate reference form.
    const bool old = form == RAW_FILTERS_OLD;
    const int32_t old_coordref = form != RAW_FILTERS_CURRENT;
    int16_t n;
    if (count == nullptr || filters == nullptr)
        return ZE_NULL_POINTER;
    if (S_get_i16(io, &n) != 0)
        return ZE_FAILURE;
    if (n < 0)
        return ZE_FAILURE;
    // Zero filters read back as a null array.
    if (n == 0) {
        *count = 0;
        *filters = nullptr;
        return ZE_SUCCESS;
    }
    // The images and relation texts as they come, then one block of the
    // filters followed by a relation slot per filter.
    std::vector<VE_FILTER> images;
    std::vector<std::string> relations;
    // The filter images and relation texts are collected first, so a count from the wire costs
    // memory only for filters that have arrived.
    std::vector<char> text(RAW_RELATION_ROOM);
    for (int16_t i = 0; i < n; i++) {
        uint8_t image[RAW_FILTER_IMAGE] = {};
        if (S_get(io, image, old ? RAW_FILTER_OLD_IMAGE : RAW_FILTER_IMAGE) != 0)
            return ZE_FAILURE;
        images.emplace_back();
        raw_unpack_filter(image, &images.back());
        // Cleared each time, so a filter with no relation text on the wire records an empty
        // string.
        text[0] = '\0';
        // Only the current image form with the SM_CBM search method carries a relation text after
        // its image.
        if (!old && images.back().search_method == SM_CBM &&
            S_get_text(io, text.data(), RAW_RELATION_ROOM) != 0)
            return ZE_FAILURE;
        relations.emplace_back(text.data());
    }
    const size_t c = static_cast<size_t>(n);
    // One zeroed block: n filters followed by n relation slots of RAW_RELATION_ROOM bytes. With n
    // 2, filter 1's relation starts at slots + RAW_RELATION_ROOM.
    auto *array =
        static_cast<VE_FILTER *>(std::calloc(1, c * (sizeof(VE_FILTER) + RAW_RELATION_ROOM)));
    if (array == nullptr)
        return ZE_BUFFER_NO_MEMORY;
    auto fail = [&](int32_t rc) {
        raw_filter_array_free(n, array);
        return rc;
    };
    char *slots = reinterpret_cast<char *>(array + c);
    for (size_t i = 0; i < c; i++) {
        array[i] = images[i];
        if (!old && array[i].search_method == SM_CBM) {
            array[i].relation = slots + i * RAW_RELATION_ROOM;
            std::memcpy(array[i].relation, relations[i].c_str(), relations[i].size() + 1);
        }
    }
    // Shapes come only after every filter image and relation text, in filter order, each followed
    // by its coordinate reference.
    for (size_t i = 0; i < c; i++) {
        if (array[i].filter_type != VE_SHAPE_FILTER)
            continue;
        auto *shape = static_cast<FEATURE_STRUCT *>(std::calloc(1, sizeof(FEATURE_STRUCT)));
        if (shape == nullptr)
            return fail(ZE_BUFFER_NO_MEMORY);
        // The shape is linked into the array before it is read, so fail() frees a partly read
        // shape as well.
        array[i].shape = shape;
        // raw_readf with allocate gives the shape arrays of its own, grown as the points arrive.
        int32_t rc = raw_readf(io, shape, 1);
        if (rc != 0)
            return fail(rc);
        COORDREF *coordref = nullptr;
        if ((rc = VES_map_shape_error_to_zel(MoxCoordRefCreate(&coordref))) != 0)
            return fail(rc);
        shape->coordref = coordref;
        if ((rc = raw_read_coordref(io, coordref, old_coordref)) != 0)
            return fail(rc);
    }
    *count = n;
    *filters = array;
    return ZE_SUCCESS;
}

int32_t raw_write_filter_array(RAW_IO *io, int16_t count, const VE_FILTER *filters, int32_t form)
{
    const bool old = form == RAW_FILTERS_OLD;
    const int32_t old_coordref = form != RAW_FILTERS_CURRENT;
    int32_t rc = S_check_list_in(filters, count);
    if (rc != 0)
        return rc;
    // Every shape filter must have a whole shape to send, or nothing is sent.
    for (int16_t i = 0; i < count; i++) {
        const VE_FILTER &f = filters[i];
        if (f.filter_type != VE_SHAPE_FILTER)
            continue;
        if (f.shape == nullptr || f.shape->coordref == nullptr)
            return ZE_NULL_POINTER;
        if (f.shape->num_points < 0)
            return ZE_INVALID_ARGUMENT;
        if (f.shape->num_points > 0 && f.shape->points == nullptr)
            return ZE_NULL_POINTER;
    }
    if (S_put_i16(io, count) != 0)
        return ZE_FAILURE;
    for (int16_t i = 0; i < count; i++) {
        uint8_t image[RAW_FILTER_IMAGE];
        raw_pack_filter(&filters[i], image);
        if (S_put(io, image, old ? RAW_FILTER_OLD_IMAGE : RAW_FILTER_IMAGE) != 0)
            return ZE_FAILURE;
        // The relation text is cut to RAW_RELATION_ROOM - 1 characters so that, with its
        // terminator, it fits the reader's slot.
        if (!old && filters[i].search_method == SM_CBM &&
            S_put_text(io, filters[i].relation, RAW_RELATION_ROOM - 1) != 0)
            return ZE_FAILURE;
    }
    // Shapes follow all the images, in the order raw_read_filter_array reads them.
    for (int16_t i = 0; i < count; i++) {
        if (filters[i].filter_type != VE_SHAPE_FILTER)
            continue;
        if ((rc = raw_writef(io, filters[i].shape)) != 0 ||
            (rc = raw_write_coordref(io, filters[i].shape->coordref, old_coordref)) != 0)
            return rc;
    }
    return ZE_SUCCESS;
}

// ---- Raster constraint -----------------------------------------------------

int32_t raw_read_rasconstraint(RAW_IO *io, RASCONSTRAINT **constraint)
{
    if (constraint == nullptr)
        return ZE_NULL_POINTER;
    uint8_t image[RAW_RASCONSTRAINT_IMAGE];
    if (S_get(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    // The record is freed by ves_raster_constraint_free on any early return, including band
    // numbers already allocated.
    std::unique_ptr<RASCONSTRAINT, void (*)(RASCONSTRAINT *)> got(
        static_cast<RASCONSTRAINT *>(std::calloc(1, sizeof(RASCONSTRAINT))),
        ves_raster_constraint_free);
    if (!got)
        return ZE_BUFFER_NO_MEMORY;
    raw_unpack_rasconstraint(image, got.get());
    // The band count comes from the image and is bounded by RAW_MAX_ITEMS before any band number
    // is read.
    const int32_t n = got->band_count;
    if (n < 0 || n > RAW_MAX_ITEMS)
        return ZE_FAILURE;
    if (n > 0) {
        // n longs of four bytes each.
        got->band_numbers = static_cast<int32_t *>(std::malloc(static_cast<size_t>(n) * 4));
        if (got->band_numbers == nullptr)
            return ZE_BUFFER_NO_MEMORY;
        if (S_get_array(io, got->band_numbers, static_cast<size_t>(n)) != 0)
            return ZE_FAILURE;
    }
    *constraint = got.release();
    return ZE_SUCCESS;
}

int32_t raw_write_rasconstraint(RAW_IO *io, const RASCONSTRAINT *constraint)
{
    if (constraint == nullptr)
        return ZE_NULL_POINTER;
    // The band list is checked first, so a bad list sends nothing.
    int32_t rc = S_check_list_in(constraint->band_numbers, constraint->band_count);
    if (rc != 0)
        return rc;
    uint8_t image[RAW_RASCONSTRAINT_IMAGE];
    raw_pack_rasconstraint(constraint, image);
    if (S_put(io, image, sizeof image) != 0)
        return ZE_FAILURE;
    // The band numbers follow the image with no count of their own; the reader takes the count
    // from the image.
    return S_put_array(io, constraint->band_numbers, static_cast<size_t>(constraint->band_count));
}

// ---- States ----------------------------------------------------------------

// The byte length of a lineage block: its leading varLONG's value plus the
// size of that varLONG; 0 without a block; -66 for a block that does not
// start with a count.
static int32_t S_lineage_length(const uint8_t *lineage)
{
    if (lineage == nullptr)
        return 0;
    int32_t value;
    // The leading count is decoded from at most VE_VARLONG_MAX_BYTES bytes; after points past it.
    const uint8_t *after = ves_varlong_decode(lineage, lineage + VE_VARLONG_MAX_BYTES, &value);
    // The bound keeps the sum below within an int32.
    if (after == nullptr || value < 0 || value > INT32_MAX - VE_VARLONG_MAX_BYTES)
        return ZE_INVALID_ARGUMENT;
    // The count plus the bytes it took: a count of 300 encoded in 2 bytes gives a length of 302.
    return value + static_cast<int32_t>(after - lineage);
}

static int32_t S_put_lineage(RAW_IO *io, const STATE *state)
{
    // Called only after S_state_form::check has refused a negative length; a state without lineage
    // sends length 0 and nothing more.
    int32_t n = S_lineage_length(state->lineage);
    if (S_put_i32(io, n) != 0)
        return ZE_FAILURE;
    return S_put(io, state->lineage, static_cast<size_t>(n));
}

static int32_t S_get_lineage(RAW_IO *io, uint8_t **out)
{
    int32_t n;
    *out = nullptr;
    if (S_get_i32(io, &n) != 0)
        return ZE_FAILURE;
    if (n < 0 || n > RAW_MAX_BYTES)
        return ZE_FAILURE;
    if (n == 0)
        return ZE_SUCCESS;
    S_owned<uint8_t> block;
    int32_t rc = S_get_new_block(io, static_cast<size_t>(n), block, ZE_BUFFER_NO_MEMORY);
    if (rc != 0)
        return rc;
    // The block must be exactly as long as its own count says.
    int32_t value;
    const uint8_t *after = ves_varlong_decode(block.get(), block.get() + n, &value);
    // The count must match the bytes that follow it: for n 302 with a 2-byte count, the count must
    // be 300.
    if (after == nullptr || value < 0 || value != n - (after - block.get()))
        return ZE_FAILURE;
    *out = block.release();
    return ZE_SUCCESS;
}

// Records whose images all go first, followed record by record by what they
// point to (states and their lineages, locators and their properties). A
// form F gives the image, a check that a record can be sent whole, and the
// transfer and release of a record's tail.
template <typename F>
static int32_t S_put_split(RAW_IO *io, const typename F::T *records, int32_t count)
{
    // All the images go first, as one piece each.
    for (int32_t i = 0; i < count; i++) {
        uint8_t image[F::image];
        F::pack(&records[i], image);
        if (S_put(io, image, sizeof image) != 0)
            return ZE_FAILURE;
    }
    // Then each record's tail, in record order.
    for (int32_t i = 0; i < count; i++)
        if (F::put_tail(io, &records[i]) != 0)
            return ZE_FAILURE;
    return ZE_SUCCESS;
}

// On a failure the tails received in this call are released again.
template <typename F> static int32_t S_get_split(RAW_IO *io, typename F::T *records, int32_t count)
{
    for (int32_t i = 0; i < count; i++) {
        uint8_t image[F::image];
        if (S_get(io, image, sizeof image) != 0)
            return ZE_FAILURE;
        // Images are unpacked as they arrive; a later failure leaves these records unpacked, with
        // only their tails released.
        F::unpack(image, &records[i]);
    }
    for (int32_t i = 0; i < count; i++) {
        int32_t rc = F::get_tail(io, &records[i]);
        if (rc != 0) {
            // Tails received earlier in this call are freed; a failing get_tail leaves its own
            // record holding no block.
            for (int32_t j = 0; j < i; j++)
                F::drop_tail(&records[j]);
            return rc;
        }
    }
    return ZE_SUCCESS;
}

template <typename F> static int32_t S_check_split(const typename F::T *records, int32_t count)
{
    int32_t rc = S_check_list_in(records, count);
    // The list shape is checked and then every record, so nothing is sent when any of them fails.
    for (int32_t i = 0; rc == 0 && i < count; i++)
        rc = F::check(&records[i]);
    return rc;
}

template <typename F> static int32_t S_read_split(RAW_IO *io, typename F::T *record)
{
    // A single record carries no count, only its image and its tail.
    return record == nullptr ? ZE_NULL_POINTER : S_get_split<F>(io, record, 1);
}

template <typename F> static int32_t S_write_split(RAW_IO *io, const typename F::T *record)
{
    if (record == nullptr)
        return ZE_NULL_POINTER;
    // The record is checked before its image goes out, so a bad tail sends nothing.
    int32_t rc = S_check_split<F>(record, 1);
    return rc != 0 ? rc : S_put_split<F>(io, record, 1);
}

template <typename F>
static int32_t S_read_split_list(RAW_IO *io, typename F::T *records, int32_t capacity,
                                 int32_t *count)
{
    int32_t rc = S_check_list_out(records, count), n = 0;
    if (rc != 0)
        return rc;
    // The count is bounded by the capacity before any image is read.
    if (S_get_count(io, capacity, &n) != 0)
        return ZE_FAILURE;
    // *count is set only when every image and tail has arrived.
    if ((rc = S_get_split<F>(io, records, n)) != 0)
        return rc;
    *count = n;
    return ZE_SUCCESS;
}

template <typename F>
static int32_t S_write_split_list(RAW_IO *io, const typename F::T *records, int32_t count)
{
    int32_t rc = S_check_split<F>(records, count);
    if (rc != 0)
        return rc;
    // The count goes out only after every record has passed its check.
    if (S_put_i32(io, count) != 0)
        return ZE_FAILURE;
    return S_put_split<F>(io, records, count);
}

// The four forms of a split record: one, and a counted list.
#define S_SPLIT_FORMS(NAME, T, FORM)                                                               \
    int32_t raw_read_##NAME(RAW_IO *io, T *record)                                                 \
    {                                                                                              \
        return S_read_split<FORM>(io, record);                                                     \
    }                                                                                              \
    int32_t raw_write_##NAME(RAW_IO *io, const T *record)                                          \
    {                                                                                              \
        return S_write_split<FORM>(io, record);                                                    \
    }                                                                                              \
    int32_t raw_read_##NAME##_list(RAW_IO *io, T *records, int32_t capacity, int32_t *count)       \
    {                                                                                              \
        return S_read_split_list<FORM>(io, records, capacity, count);                              \
    }                                                                                              \
    int32_t raw_write_##NAME##_list(RAW_IO *io, const T *records, int32_t count)                   \
    {                                                                                              \
        return S_write_split_list<FORM>(io, records, count);                                       \
    }

struct S_state_form {
    using T = STATE;
    static constexpr size_t image = RAW_STATE_IMAGE;
    static void pack(const STATE *state, uint8_t *b)
    {
        raw_pack_state(state, b);
    }
    static void unpack(const uint8_t *b, STATE *state)
    {
        raw_unpack_state(b, state);
        // Cleared so the record holds no block until get_tail gives it one, and drop_tail frees
        // only what this call received.
        state->lineage = nullptr;
    }
    static int32_t check(const STATE *state)
    {
        // Sent only when the lineage block reads as well formed; none at all is fine.
        return S_lineage_length(state->lineage) < 0 ? ZE_INVALID_ARGUMENT : ZE_SUCCESS;
    }
    static int32_t put_tail(RAW_IO *io, const STATE *state)
    {
        return S_put_lineage(io, state);
    }
    static int32_t get_tail(RAW_IO *io, STATE *state)
    {
        return S_get_lineage(io, &state->lineage);
    }
    static void drop_tail(STATE *state)
    {
        std::free(state->lineage);
        state->lineage = nullptr;
    }
};

// Defines raw_read_state, raw_write_state, raw_read_state_list and raw_write_state_list.
S_SPLIT_FORMS(state, STATE, S_state_form)

// ---- Index definitions -----------------------------------------------------

void raw_index_def_free(int16_t count, DB_INDEX_DEF *defs)
{
    // Every definition is released by ves_index_defs_free, including ones never filled in.
    ves_index_defs_free(defs, count);
}

// One definition in the layout every holder frees alike
// (base/util/ve_index_def.h): at most DB_INDEX_MAX_COLUMNS key columns, each
// name a block of its own.
static int32_t S_get_index_def(RAW_IO *io, DB_INDEX_DEF *def)
{
    int16_t m;
    if (S_get_i16(io, &m) != 0)
        return ZE_FAILURE;
    // The column count is checked before any allocation, so the key arrays never receive more than
    // DB_INDEX_MAX_COLUMNS entries.
    if (m < 0 || m > DB_INDEX_MAX_COLUMNS)
        return ZE_FAILURE;
    if (ves_index_def_alloc(def) != 0)
        return ZE_BUFFER_NO_MEMORY;
    char name[DB_INDEX_COLUMN_NAME_SIZE];
    for (int16_t j = 0; j < m; j++) {
        int32_t order;
        // Each key column is a name that fits DB_INDEX_COLUMN_NAME_SIZE bytes and a 32-bit sort
        // order.
        if (S_get_text(io, name, sizeof name) != 0 || S_get_i32(io, &order) != 0)
            return ZE_FAILURE;
        if (ves_index_def_add_column(def, name, order) != 0)
            return ZE_BUFFER_NO_MEMORY;
    }
    // The index name and unique flag come last, read straight into the definition's fixed fields.
    if (S_get_text(io, def->index_name, sizeof def->index_name) != 0 ||
        S_get_i32(io, &def->unique) != 0)
        return ZE_FAILURE;
    return ZE_SUCCESS;
}

int32_t raw_read_index_def(RAW_IO *io, int16_t *count, DB_INDEX_DEF **defs)
{
    int16_t n;
    if (count == nullptr || defs == nullptr)
        return ZE_NULL_POINTER;
    if (S_get_i16(io, &n) != 0)
        return ZE_FAILURE;
    // A 16-bit count; zero gives a null array.
    if (n < 0)
        return ZE_FAILURE;
    DB_INDEX_DEF *array = nullptr;
    if (n > 0) {
        array = static_cast<DB_INDEX_DEF *>(std::calloc(static_cast<size_t>(n), sizeof *array));
        if (array == nullptr)
            return ZE_BUFFER_NO_MEMORY;
    }
    for (int16_t i = 0; i < n; i++) {
        int32_t rc = S_get_index_def(io, &array[i]);
        if (rc != 0) {
            // On failure every definition is released, filled or not, and *count and *defs are
            // left untouched.
            raw_index_def_free(n, array);
            return rc;
        }
    }
    *count = n;
    *defs = array;
    return ZE_SUCCESS;
}

int32_t raw_write_index_def(RAW_IO *io, int16_t count, const DB_INDEX_DEF *defs)
{
    // The counts and arrays of every definition are checked before the count goes out.
    int32_t rc = S_check_list_in(defs, count);
    for (int16_t i = 0; rc == 0 && i < count; i++) {
        // The arrays hold DB_INDEX_MAX_COLUMNS entries: no more are read.
        if (defs[i].column_count > DB_INDEX_MAX_COLUMNS)
            rc = ZE_INVALID_ARGUMENT;
        else if ((rc = S_check_list_in(defs[i].column_names, defs[i].column_count)) == 0)
            rc = S_check_list_in(defs[i].column_order, defs[i].column_count);
    }
    if (rc != 0)
        return rc;
    if (S_put_i16(io, count) != 0)
        return ZE_FAILURE;
    for (int16_t i = 0; i < count; i++) {
        const DB_INDEX_DEF &d = defs[i];
        if (S_put_i16(io, d.column_count) != 0)
            return ZE_FAILURE;
        // Names are cut to DB_INDEX_COLUMN_NAME_SIZE - 1 characters so the reader's buffer holds
        // them with the terminator.
        for (int16_t j = 0; j < d.column_count; j++)
            if (S_put_text(io, d.column_names[j], DB_INDEX_COLUMN_NAME_SIZE - 1) != 0 ||
                S_put_i32(io, d.column_order[j]) != 0)
                return ZE_FAILURE;
        // The index name is cut to its field less one byte, for the same reason.
        if (S_put_text(io, d.index_name, sizeof d.index_name - 1) != 0 ||
            S_put_i32(io, d.unique) != 0)
            return ZE_FAILURE;
    }
    return ZE_SUCCESS;
}

// ---- Locators --------------------------------------------------------------

static int32_t S_get_properties(RAW_IO *io, LOCATOR *locator)
{
    // The property count comes from the unpacked image and is bounded before any pair is read.
    const int32_t p = locator->property_count;
    if (p < 0 || p > RAW_MAX_ITEMS)
        return ZE_FAILURE;
    // The pairs as they come; the two arrays once they have all arrived.
    std::vector<std::string> names, values;
    // Each buffer holds the longest name or value plus its terminator, matching the limits used by
    // S_put_properties.
    char name[LOCATOR_PROPERTY_NAME_LEN + 1], value[LOCATOR_PROPERTY_VALUE_LEN + 1];
    for (int32_t j = 0; j < p; j++) {
        if (S_get_text(io, name, sizeof name) != 0 || S_get_text(io, value, sizeof value) != 0)
            return ZE_FAILURE;
        names.emplace_back(name);
        values.emplace_back(value);
    }
    char **name_array = nullptr, **value_array = nullptr;
    // Slots have the buffers' sizes, so every text received fits; with no properties both arrays
    // stay null.
    int32_t rc = S_string_array(names, sizeof name, &name_array, ZE_BUFFER_NO_MEMORY);
    if (rc != 0)
        return rc;
    // The names are owned here until the values array exists, so a failure there frees them.
    S_owned<char *> owned_names(name_array);
    if ((rc = S_string_array(values, sizeof value, &value_array, ZE_BUFFER_NO_MEMORY)) != 0)
        return rc;
    locator->property_names = owned_names.release();
    locator->property_values = value_array;
    return ZE_SUCCESS;
}

static int32_t S_put_properties(RAW_IO *io, const LOCATOR *locator)
{
    // Names and values alternate, each cut to its maximum length so it fits the reader's buffer.
    for (int32_t j = 0; j < locator->property_count; j++)
        if (S_put_text(io, locator->property_names[j], LOCATOR_PROPERTY_NAME_LEN) != 0 ||
            S_put_text(io, locator->property_values[j], LOCATOR_PROPERTY_VALUE_LEN) != 0)
            return ZE_FAILURE;
    return ZE_SUCCESS;
}

struct S_locator_form {
    using T = LOCATOR;
    static constexpr size_t image = RAW_LOCATOR_IMAGE;
    static void pack(const LOCATOR *locator, uint8_t *b)
    {
        raw_pack_locator(locator, b);
    }
    static void unpack(const uint8_t *b, LOCATOR *locator)
    {
        raw_unpack_locator(b, locator);
        // Cleared so the record holds no arrays until get_tail gives it some, and drop_tail frees
        // only what this call received.
        locator->property_names = nullptr;
        locator->property_values = nullptr;
    }
    static int32_t check(const LOCATOR *locator)
    {
        // Both arrays are needed whenever the count is nonzero.
        int32_t rc = S_check_list_in(locator->property_names, locator->property_count);
        return rc != 0 ? rc : S_check_list_in(locator->property_values, locator->property_count);
    }
    static int32_t put_tail(RAW_IO *io, const LOCATOR *locator)
    {
        return S_put_properties(io, locator);
    }
    static int32_t get_tail(RAW_IO *io, LOCATOR *locator)
    {
        return S_get_properties(io, locator);
    }
    static void drop_tail(LOCATOR *locator)
    {
        // Each array is freed with one call; the slots are freed along with it.
        std::free(locator->property_names);
        std::free(locator->property_values);
        locator->property_names = nullptr;
        locator->property_values = nullptr;
    }
};

// Defines raw_read_locator, raw_write_locator, raw_read_locator_list and raw_write_locator_list.
S_SPLIT_FORMS(locator, LOCATOR, S_locator_form)
