// The compressed feature's readers that only the library calls: the box of
// a feature's points read straight from its bytes, for the fetch loop, which
// settles most rows by their box and need not decode the rows it refuses.
// Byte layout: base/util/ve_compress.h.
#ifndef VE_COMPRESS_INTERNAL_H
#define VE_COMPRESS_INTERNAL_H

#include <stdint.h>

#include "base/util/ve_feature.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The box of the feature's num_points points, as MoxsNvelop gives it for the
 * decoded points (minx and miny INT32_MAX, maxx and maxy INT32_MIN without a
 * point), read from the compressed buffer without storing a point; the Z
 * values and measures the flags announce are walked over and checked. The
 * feature is not changed and nothing is allocated. 0; -65 null feature,
 * buffer or box; -66 exactly where VES_feature_uncompress(1, ...) refuses
 * the bytes (*box is then left as it was). */
int32_t ves_feature_scan_envelope(const FEATURE_STRUCT *feature, ENVELOPE *box);

/* VES_feature_uncompress(1, feature) that also gives the box of the decoded
 * points as MoxsNvelop would, taken in the same pass: its result, and *box
 * set on success (-65 for a null box, which decodes nothing). */
int32_t ves_feature_uncompress_boxed(FEATURE_STRUCT *feature, ENVELOPE *box);

/* The feature's first point, read from the compressed buffer: 0; -65 null
 * feature, buffer or point; -66 no point, bytes too few for the point count,
 * or bytes that do not hold the point. The rest of the points are not read. */
int32_t ves_feature_first_point(const FEATURE_STRUCT *feature, POINT *point);

#ifdef __cplusplus
}
#endif

#endif
