// The exact test as the library's fetch loop calls it: the same test, telling
// the caller which features it decoded, so that a passing row it left
// compressed is decoded once afterwards and never twice.
#ifndef VE_SPATIAL_TEST_INTERNAL_H
#define VE_SPATIAL_TEST_INTERNAL_H

#include <stdint.h>

#include "base/util/ve_spatial_test.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VES_test_features, setting decoded[j] (when decoded is not null) to 1 when
 * feature j was decoded by the test and to 0 when it was not; the flags of
 * features the test did not reach are left as they were. */
int32_t ves_test_features_decoding(int32_t count, FEATURE_STRUCT *features,
                                   const VE_ENVELOPE_CANDIDATE *candidates, int32_t uncompress,
                                   VE_SPATIAL_CONSTRAINTS *constraints, int32_t **relation_rows,
                                   int32_t *passed_count, int32_t *passed_ids, uint8_t *decoded);

#ifdef __cplusplus
}
#endif

#endif
