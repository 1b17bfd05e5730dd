// varLONG codec: the published byte forms, the size table, and refusal of
// what has no encoding or runs past its bounds.
#include "base/util/ve_varlong_internal.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "base/util/zel_errors.h"

namespace
{

struct Example {
    int32_t value;
    std::vector<uint8_t> bytes;
};

// Each byte-length boundary appears as a pair (63/64, 8191/8192, 1048575/1048576,
// 134217727/134217728), plus both ends of the range. The first byte holds a continuation bit
// (0x80), a sign bit (0x40) and six magnitude bits, and each later byte adds seven bits. For
// example, 1000 is 0xA8 (continue, positive, low bits 40) followed by 0x0F, which adds 15 * 64 =
// 960.
const Example kExamples[] = {
    {0, {0x00}},
    {1, {0x01}},
    {63, {0x3F}},
    {64, {0x80, 0x01}},
    {-1, {0x41}},
    {-63, {0x7F}},
    {-64, {0xC0, 0x01}},
    {1000, {0xA8, 0x0F}},
    {2000, {0x90, 0x1F}},
    {10, {0x0A}},
    {-10, {0x4A}},
    {8191, {0xBF, 0x7F}},
    {8192, {0x80, 0x80, 0x01}},
    {1048575, {0xBF, 0xFF, 0x7F}},
    {1048576, {0x80, 0x80, 0x80, 0x01}},
    {134217727, {0xBF, 0xFF, 0xFF, 0x7F}},
    {134217728, {0x80, 0x80, 0x80, 0x80, 0x01}},
    {INT32_MAX, {0xBF, 0xFF, 0xFF, 0xFF, 0x0F}},
    {-INT32_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
};

TEST(VarLong, EncodesAndDecodesThePublishedForms)
{
    for (const Example &e : kExamples) {
        SCOPED_TRACE(e.value);
        // The 0xEE sentinel fill exposes any byte written beyond the encoded length.
        uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        uint8_t *end = VES_encode_varLONG(e.value, out);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(out, end), e.bytes);
        EXPECT_EQ(out[e.bytes.size()], 0xEE) << "wrote past its length";
        // The size function must predict the encoder's length exactly, so callers can size buffers
        // from it alone.
        EXPECT_EQ(ves_varlong_size(e.value), static_cast<int32_t>(e.bytes.size()));

        // The value is preset to something no example uses, so a decode that never writes still
        // fails the comparison.
        int32_t value = 12345;
        const uint8_t *next = VES_decode_varLONG(e.bytes.data(), &value);
        EXPECT_EQ(next, e.bytes.data() + e.bytes.size());
        EXPECT_EQ(value, e.value);
        // The bounded reader accepts exactly its bytes and no fewer.
        EXPECT_EQ(ves_varlong_decode(e.bytes.data(), e.bytes.data() + e.bytes.size(), &value),
                  e.bytes.data() + e.bytes.size());
        // Dropping the last byte leaves a continuation or an incomplete value, which the bounded
        // reader must refuse rather than read past its end.
        EXPECT_EQ(ves_varlong_decode(e.bytes.data(), e.bytes.data() + e.bytes.size() - 1, &value),
                  nullptr);
    }
}

TEST(VarLong, MinimumIntegerHasNoEncoding)
{
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    // INT32_MIN has magnitude 2^31, which the sign-and-magnitude form cannot hold. Both the
    // encoder and the size function refuse it, and the size function signals this with 0.
    EXPECT_EQ(VES_encode_varLONG(INT32_MIN, out), nullptr);
    EXPECT_EQ(out[0], 0xEE) << "nothing may be written";
    EXPECT_EQ(ves_varlong_size(INT32_MIN), 0);
    EXPECT_EQ(VES_encode_varLONG(5, nullptr), nullptr);
}

// 8192 needs three bytes. An end two bytes out is refused before any write, while an end exactly
// three bytes out is accepted and returned.
TEST(VarLong, BoundedWriterRefusesWhatDoesNotFit)
{
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(ves_varlong_encode(8192, out, out + 2), nullptr);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(ves_varlong_encode(8192, out, out + 3), out + 3);
}

TEST(VarLong, DecoderRefusesOverlongOutOfRangeAndTruncated)
{
    struct Bad {
        const char *why;
        std::vector<uint8_t> bytes;
    };
    // Five bytes carry 6 + 7 + 7 + 7 = 27 bits before the fifth, so the fifth byte may add only
    // four bits (0x0F). Any higher bit, such as 0x10 giving 2^31, or a continuation bit on it, is
    // out of range.
    const Bad cases[] = {
        {"six bytes", {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"fifth byte continues", {0xFF, 0xFF, 0xFF, 0xFF, 0x8F}},
        {"magnitude 2^31", {0x80, 0x80, 0x80, 0x80, 0x10}},
        {"negative 2^31", {0xC0, 0x80, 0x80, 0x80, 0x10}},
        {"magnitude beyond 32 bits", {0xBF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"continuation at the end", {0x80}},
        {"empty", {}},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.why);
        int32_t value = 77;
        const uint8_t *begin = c.bytes.data();
        EXPECT_EQ(ves_varlong_decode(begin, begin + c.bytes.size(), &value), nullptr);
        // On refusal the output is set to 0 rather than left at the preset 77.
        EXPECT_EQ(value, 0);
    }
    int32_t value;
    EXPECT_EQ(VES_decode_varLONG(nullptr, &value), nullptr);
    const uint8_t six[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    // The unbounded decoder applies the same five-byte limit as the bounded one.
    EXPECT_EQ(VES_decode_varLONG(six, &value), nullptr);
}

TEST(VarLong, NegativeZeroReadsAsZero)
{
    const uint8_t bytes[] = {0x40};
    int32_t value = 9;
    // A sign bit with a zero magnitude is accepted and reads as plain 0.
    EXPECT_EQ(ves_varlong_decode(bytes, bytes + 1, &value), bytes + 1);
    EXPECT_EQ(value, 0);
}

TEST(VarLong, SizeOfArray)
{
    const int32_t values[] = {0, 63, 64, -64, 8192, INT32_MAX, -INT32_MAX};
    // 0 and 63 take one byte each; 64 and -64 take two; 8192 takes three; INT32_MAX and -INT32_MAX
    // take five each, for a total of 19.
    EXPECT_EQ(VES_size_varLONG_array(values, 7), 1 + 1 + 2 + 2 + 3 + 5 + 5);
    EXPECT_EQ(VES_size_varLONG_array(values, 0), 0);
    // A null array is accepted only when the count is zero.
    EXPECT_EQ(VES_size_varLONG_array(nullptr, 0), 0);
    EXPECT_EQ(VES_size_varLONG_array(nullptr, 1), ZE_INVALID_ARGUMENT);
    EXPECT_EQ(VES_size_varLONG_array(values, -1), ZE_INVALID_ARGUMENT);
    const int32_t bad[] = {1, INT32_MIN};
    // One unencodable element makes the whole array an error rather than a partial size.
    EXPECT_EQ(VES_size_varLONG_array(bad, 2), ZE_INVALID_ARGUMENT);
}

// The word-at-a-time forms the codec's loops use must agree with the checked
// byte-at-a-time forms on every value and on any bytes, good or bad.
TEST(VarLong, WordFormsAgreeWithTheCheckedForms)
{
    // When this flag is off, the codec never calls the word forms, so there is nothing to compare.
    if (!kVarlongWordForms)
        GTEST_SKIP() << "big-endian host: the codec uses the checked forms only";
    std::mt19937 random(29);
    std::vector<int32_t> values;
    for (const Example &e : kExamples)
        values.push_back(e.value);
    for (int i = 0; i < 20000; i++) {
        // Magnitudes spread over every byte length.
        auto bits = static_cast<int>(random() % 32);
        // The mask keeps the magnitude below 2^bits and at most INT32_MAX, so negating it never
        // produces the unencodable INT32_MIN. When bits is 0, it yields 0.
        auto mag = static_cast<int32_t>(random() & ((bits == 31 ? 0x7FFFFFFFu : (1u << bits) - 1)));
        values.push_back(random() & 1 ? -mag : mag);
    }
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        uint8_t checked[8] = {}, word[8] = {};
        uint8_t *checked_end = ves_varlong_encode(v, checked, checked + 8);
        uint8_t *word_end = ves_varlong_encode_word(v, word);
        // Lengths are compared before bytes so that a length mismatch reports clearly.
        ASSERT_EQ(word_end - word, checked_end - checked);
        ASSERT_EQ(std::vector<uint8_t>(word, word_end), std::vector<uint8_t>(checked, checked_end));
        int32_t read = 1;
        ASSERT_EQ(ves_varlong_decode_word(checked, &read), checked_end);
        ASSERT_EQ(read, v);
    }
    // Random bytes, biased to continuation bits so long and bad forms occur.
    for (int i = 0; i < 20000; i++) {
        uint8_t pair[16];
        for (uint8_t &b : pair)
            b = static_cast<uint8_t>(random() | (random() % 3 == 0 ? 0 : 0x80));
        int32_t first = 1, second = 2, checked_first = 3, checked_second = 4;
        // The checked reference reads the second value from where the first ended, within the same
        // 16 bytes. If either read fails, the whole reference is nullptr, which the pair reader
        // must match.
        const uint8_t *checked = ves_varlong_decode(pair, pair + 16, &checked_first);
        if (checked != nullptr)
            checked = ves_varlong_decode(checked, pair + 16, &checked_second);
        const uint8_t *word = ves_varlong_decode_pair(pair, &first, &second);
        ASSERT_EQ(word, checked);
        if (checked != nullptr) {
            ASSERT_EQ(first, checked_first);
            ASSERT_EQ(second, checked_second);
        }
    }
    // Each consecutive pair of values is encoded back to back by the word encoder, and the pair
    // reader must return both values and the end of the second.
    for (size_t i = 0; i + 1 < values.size(); i++) {
        uint8_t pair[16] = {};
        uint8_t *end =
            ves_varlong_encode_word(values[i + 1], ves_varlong_encode_word(values[i], pair));
        int32_t first = 1, second = 2;
        ASSERT_EQ(ves_varlong_decode_pair(pair, &first, &second), end);
        ASSERT_EQ(first, values[i]);
        ASSERT_EQ(second, values[i + 1]);
    }
    for (int i = 0; i < 20000; i++) {
        uint8_t bytes[8];
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(random() | (random() % 3 == 0 ? 0 : 0x80));
        int32_t checked_value = 1, word_value = 2;
        const uint8_t *checked = ves_varlong_decode(bytes, bytes + 8, &checked_value);
        const uint8_t *word = ves_varlong_decode_word(bytes, &word_value);
        ASSERT_EQ(word, checked);
        if (checked != nullptr) {
            ASSERT_EQ(word_value, checked_value);
        }
    }
}

// A run is 16 one-byte values or nothing: both readers take exactly the
// 16-byte blocks that the checked decoder reads as 16 one-byte values, and
// give the running sums of those values (of all, or of x and y apart).
TEST(VarLong, RunsAgreeWithTheCheckedForms)
{
    std::mt19937 random(61);
    for (int i = 0; i < 20000; i++) {
        uint8_t bytes[kVarlongRunBytes];
        // Mostly runs; now and then one byte of a longer value inside.
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(random() & 0x7Fu);
        // Every third block gets one continuation bit, which stops it from being a run. A block
        // where i is a multiple of 7 has all its bytes overwritten below, which clears that bit
        // again.
        if (i % 3 == 0)
            bytes[random() % kVarlongRunBytes] |= 0x80u;
        // These blocks fill all 16 bytes with -63 (odd i) or the negative-zero byte (even i), to
        // exercise the extreme and the signed-zero run values.
        if (i % 7 == 0)
            for (uint8_t &b : bytes)
                b = static_cast<uint8_t>(0x40u | (i % 2 ? 0x3Fu : 0u)); // -63 or -0
        int32_t values[kVarlongRunBytes];
        bool one_byte_each = true;
        // A block counts as a run only if each byte, decoded against the block's end, consumes
        // exactly one byte. The loop stops at the first byte that does not.
        for (int k = 0; k < kVarlongRunBytes && one_byte_each; k++)
            one_byte_each = ves_varlong_decode(bytes + k, bytes + kVarlongRunBytes, &values[k]) ==
                            bytes + k + 1;
        for (bool pairs : {false, true}) {
            SCOPED_TRACE(testing::Message() << "block " << i << (pairs ? ", pairs" : ""));
            int16_t portable[kVarlongRunBytes] = {}, fast[kVarlongRunBytes] = {};
            ves_varlong_run run;
            // Both readers must report run or non-run exactly as the checked decoder found it, for
            // pairs on and off.
            ASSERT_EQ(ves_varlong_run_read_portable(bytes, pairs, portable), one_byte_each);
            ASSERT_EQ(ves_varlong_run_read(bytes, pairs, &run), one_byte_each);
            if (!one_byte_each)
                continue;
            ves_varlong_run_sums(run, fast);
            // With pairs, even k adds to the x sum and odd k to the y sum. For values 1, 2, 3, 4,
            // the x sums are 1, 4 and the y sums are 2, 6. The largest possible magnitude is 16 *
            // 63 = 1008, which fits the int16_t outputs.
            int32_t sums[2] = {0, 0};
            for (int k = 0; k < kVarlongRunBytes; k++) {
                int32_t &sum = sums[pairs ? k % 2 : 0];
                sum += values[k];
                ASSERT_EQ(portable[k], sum) << k;
                ASSERT_EQ(fast[k], sum) << k;
            }
        }
    }
}

} // namespace
