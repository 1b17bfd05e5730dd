// Uncompress of arbitrary bytes. Input: a control byte (bit 0 geometry only,
// bit 1 the feature has a VE_ANNO, bit 2 a CAD record, bit 3 a negative point
// count), the point count as 16 bits little-endian, then the compressed bytes,
// held in a block of exactly their size. Whatever decodes must compress again
// and decode to the same points. The box read from the bytes alone must be
// refused exactly where the geometry decode refuses them, and otherwise be
// the box of the decoded points.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/util/ve_anno.h"
#include "base/util/ve_compress.h"
#include "base/util/ve_compress_internal.h"
#include "base/util/zel_errors.h"
#include "fuzz/fuzz_quiet.h"
#include "mox/mox.h"

static FEATURE_STRUCT *S_feature(uint8_t control, int32_t npoints, const uint8_t *bytes,
                                 size_t size)
{
    auto *f = static_cast<FEATURE_STRUCT *>(std::calloc(1, sizeof(FEATURE_STRUCT)));
    f->num_points = npoints;
    f->compressed = static_cast<uint8_t *>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(f->compressed, bytes, size);
    f->compressed_capacity = static_cast<int32_t>(size);
    if (control & 2)
        VES_anno_create(&f->anno);
    if (control & 4)
        f->cad = static_cast<VE_CAD *>(std::calloc(1, sizeof(VE_CAD)));
    return f;
}

static void S_free(FEATURE_STRUCT *f)
{
    VES_comp_feature_free(f);
    std::free(f);
}

static void S_check_scan(int32_t npoints, const uint8_t *bytes, size_t size)
{
    FEATURE_STRUCT *scanned = S_feature(0, npoints, bytes, size);
    ENVELOPE box = {1, 2, 3, 4};
    const int32_t rc = ves_feature_scan_envelope(scanned, &box);
    FEATURE_STRUCT *decoded = S_feature(0, npoints, bytes, size);
    const int32_t expected = VES_feature_uncompress(1, decoded);
    if (expected != ZE_BUFFER_NO_MEMORY) {
        if (rc != expected || scanned->points != nullptr ||
            std::memcmp(scanned->compressed, bytes, size) != 0)
            __builtin_trap();
        if (rc == 0) {
            if (MoxsNvelop(decoded) != 0)
                __builtin_trap();
            const ENVELOPE &e = decoded->envelope;
            if (box.minx != e.minx || box.miny != e.miny || box.maxx != e.maxx ||
                box.maxy != e.maxy)
                __builtin_trap();
        } else if (box.minx != 1 || box.miny != 2 || box.maxx != 3 || box.maxy != 4) {
            __builtin_trap();
        }
    }
    // The decode that takes the box as it goes: the plain decode's answer,
    // points and box; and the first point read alone is the decode's.
    FEATURE_STRUCT *both = S_feature(0, npoints, bytes, size);
    ENVELOPE boxed = {1, 2, 3, 4};
    const int32_t both_rc = ves_feature_uncompress_boxed(both, &boxed);
    if (expected != ZE_BUFFER_NO_MEMORY && both_rc != ZE_BUFFER_NO_MEMORY) {
        if (both_rc != expected)
            __builtin_trap();
        if (both_rc == 0) {
            const ENVELOPE &e = decoded->envelope;
            if (boxed.minx != e.minx || boxed.miny != e.miny || boxed.maxx != e.maxx ||
                boxed.maxy != e.maxy || both->num_points != decoded->num_points ||
                (npoints > 0 && std::memcmp(both->points, decoded->points,
                                            sizeof(POINT) * static_cast<size_t>(npoints)) != 0))
                __builtin_trap();
            POINT first;
            if (npoints > 0 && (ves_feature_first_point(scanned, &first) != 0 ||
                                first.x != decoded->points[0].x || first.y != decoded->points[0].y))
                __builtin_trap();
        } else if (boxed.minx != 1 || boxed.miny != 2 || boxed.maxx != 3 || boxed.maxy != 4) {
            __builtin_trap();
        }
    }
    S_free(both);
    S_free(decoded);
    S_free(scanned);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_quiet_stderr();
    if (size < 3 || size > (1u << 20))
        return 0;
    const uint8_t control = data[0];
    int32_t npoints = data[1] | (data[2] << 8);
    if (control & 8)
        npoints = -npoints - 1;
    S_check_scan(npoints, data + 3, size - 3);
    FEATURE_STRUCT *f = S_feature(control, npoints, data + 3, size - 3);

    uint8_t *start;
    int32_t length;
    VES_get_compressed_buffer_size(f);
    VES_get_compressed_anno_cad(f, &start, &length);
    if (start != nullptr && (start < f->compressed || start + length > f->compressed + size - 3))
        __builtin_trap();
    VES_get_compressed_cad(f, &start, &length);
    if (start != nullptr && (start < f->compressed || start + length > f->compressed + size - 3))
        __builtin_trap();
    VES_comp_feature_has_anno(f);
    VES_comp_feature_has_cad(f);
    VES_comp_feature_has_3D(f);
    VES_comp_feature_has_measure(f);

    if (VES_feature_uncompress(control & 1, f) == 0) {
        const int32_t mask =
            VE_SHAPE_MASK_Z | VE_SHAPE_MASK_M | VE_SHAPE_MASK_ANNO | VE_SHAPE_MASK_CAD;
        if (VES_feature_compress(f, mask) != 0)
            __builtin_trap();
        int32_t again = VES_get_compressed_buffer_size(f);
        if (again < 8)
            __builtin_trap();
        FEATURE_STRUCT *g =
            S_feature(control & ~1, npoints, f->compressed, static_cast<size_t>(again));
        if (VES_feature_uncompress(1, g) != 0)
            __builtin_trap();
        for (int32_t i = 0; i < npoints; i++) {
            if (g->points[i].x != f->points[i].x || g->points[i].y != f->points[i].y)
                __builtin_trap();
        }
        S_free(g);
    }
    S_free(f);
    return 0;
}
