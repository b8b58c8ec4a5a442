#include "media/Resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Weights are fixed point with 14 fractional bits, so that a pair of them fits the signed
// 16-bit lanes of SSE2's multiply-add and 255 times a full weight sum fits 32 bits.
constexpr int kShift = 14;
constexpr int kOne = 1 << kShift;

// The filter of one axis: for every target index, pairs of (source index, weight). The weights
// of one target index add up to exactly kOne; an odd list is padded with a zero weight.
struct Taps {
    std::vector<int> start;  // per target index: its first entry (always even)
    std::vector<int> count;  // per target index: number of entries (always even)
    std::vector<int> index;
    std::vector<Sint16> weight;

    void add(int source_index, int w) {
        index.push_back(source_index);
        weight.push_back(static_cast<Sint16>(w));
    }
    void close(int i) {
        if ((index.size() - start[i]) % 2) add(index.back(), 0);
        count[i] = static_cast<int>(index.size()) - start[i];
    }
};

Taps make_taps(int src, int dst) {
    Taps taps;
    taps.start.resize(dst);
    taps.count.resize(dst);
    for (int i = 0; i < dst; ++i) {
        taps.start[i] = static_cast<int>(taps.index.size());
        if (dst < src) {
            // In units of 1/dst source pixels, target pixel i covers [i*src, (i+1)*src).
            const std::int64_t begin = std::int64_t{i} * src;
            const std::int64_t end = begin + src;
            std::int64_t covered = 0;
            int assigned = 0;
            for (int j = static_cast<int>(begin / dst); j <= static_cast<int>((end - 1) / dst); ++j) {
                covered += std::min(end, std::int64_t{j + 1} * dst) - std::max(begin, std::int64_t{j} * dst);
                // Rounding the running total keeps the sum exact.
                const auto upto = static_cast<int>((covered * kOne + src / 2) / src);
                taps.add(j, upto - assigned);
                assigned = upto;
            }
        } else if (dst > src) {
            // The target pixel centre in source pixels, less half a pixel, clamped at the edges.
            std::int64_t pos = ((2 * std::int64_t{i} + 1) * src * kOne) / (2 * std::int64_t{dst}) - kOne / 2;
            pos = std::max<std::int64_t>(pos, 0);
            const int j = static_cast<int>(pos >> kShift);
            const int frac = static_cast<int>(pos & (kOne - 1));
            if (j >= src - 1) {
                taps.add(src - 1, kOne);
            } else {
                taps.add(j, kOne - frac);
                taps.add(j + 1, frac);
            }
        } else {
            taps.add(i, kOne);
        }
        taps.close(i);
    }
    return taps;
}

Uint8 settle(std::int32_t sum) {
    return static_cast<Uint8>((sum + kOne / 2) >> kShift);
}

#ifdef __SSE2__
__m128i pair_weights(const Sint16* w) {
    return _mm_set1_epi32(static_cast<int>(static_cast<Uint16>(w[1])) << 16 | static_cast<Uint16>(w[0]));
}

// Four 32-bit sums, rounded and shifted back to bytes, as 16-bit lanes.
__m128i settle_lanes(__m128i sums) {
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kOne / 2)), kShift);
}

__m128i load_pixel(const Uint8* at) {
    std::int32_t value;
    std::memcpy(&value, at, sizeof value);
    return _mm_cvtsi32_si128(value);
}
#endif

// One row filtered along x: every target pixel mixes its source pixels, all four bytes alike.
void filter_row(const Uint8* in, Uint8* out, int width, const Taps& taps) {
    for (int x = 0; x < width; ++x) {
        const int* index = taps.index.data() + taps.start[x];
        const Sint16* weight = taps.weight.data() + taps.start[x];
        const int count = taps.count[x];
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;
        for (int k = 0; k < count; k += 2) {
            // Bytes of the two pixels interleaved in 16-bit lanes: a0 b0 a1 b1 a2 b2 a3 b3.
            __m128i pair = _mm_unpacklo_epi8(
                _mm_unpacklo_epi8(load_pixel(in + index[k] * 4), load_pixel(in + index[k + 1] * 4)), zero);
            sums = _mm_add_epi32(sums, _mm_madd_epi16(pair, pair_weights(weight + k)));
        }
        __m128i bytes = settle_lanes(sums);
        bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), zero);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(out + x * 4, &pixel, sizeof pixel);
#else
        std::int32_t sums[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const Uint8* p = in + index[k] * 4;
            for (int c = 0; c < 4; ++c) sums[c] += weight[k] * p[c];
        }
        for (int c = 0; c < 4; ++c) out[x * 4 + c] = settle(sums[c]);
#endif
    }
}

// One target row mixed from whole source rows: every byte of the row alike.
void filter_column(const Uint8* rows, int pitch, int row_bytes, const int* index, const Sint16* weight,
                   int count, Uint8* out) {
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= row_bytes; i += 16) {
        __m128i sums[4] = {zero, zero, zero, zero};
        for (int k = 0; k < count; k += 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + index[k] * pitch + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + index[k + 1] * pitch + i));
            const __m128i w = pair_weights(weight + k);
            const __m128i low = _mm_unpacklo_epi8(a, b);  // a0 b0 .. a7 b7
            const __m128i high = _mm_unpackhi_epi8(a, b);
            sums[0] = _mm_add_epi32(sums[0], _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
            sums[1] = _mm_add_epi32(sums[1], _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
            sums[2] = _mm_add_epi32(sums[2], _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
            sums[3] = _mm_add_epi32(sums[3], _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
        }
        const __m128i first = _mm_packs_epi32(settle_lanes(sums[0]), settle_lanes(sums[1]));
        const __m128i second = _mm_packs_epi32(settle_lanes(sums[2]), settle_lanes(sums[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < row_bytes; ++i) {
        std::int32_t sum = 0;
        for (int k = 0; k < count; ++k) sum += weight[k] * rows[index[k] * pitch + i];
        out[i] = settle(sum);
    }
}
// Brings every row of `from` to the width of `to` (same height).
void filter_rows(const Resampler::Image& from, const Resampler::Image& to) {
    const Taps across = make_taps(from.width, to.width);
    for (int y = 0; y < to.height; ++y)
        filter_row(from.pixels + y * from.pitch, to.pixels + y * to.pitch, to.width, across);
}

// Brings every column of `from` to the height of `to` (same width).
void filter_columns(const Resampler::Image& from, const Resampler::Image& to) {
    const Taps down = make_taps(from.height, to.height);
    for (int y = 0; y < to.height; ++y) {
        filter_column(from.pixels, from.pitch, to.width * 4, down.index.data() + down.start[y],
                      down.weight.data() + down.start[y], down.count[y], to.pixels + y * to.pitch);
    }
}
}  // namespace

void Resampler::resample(const Image& source, const Image& target) {
    if (source.width == target.width && source.height == target.height) {
        for (int y = 0; y < target.height; ++y)
            std::memcpy(target.pixels + y * target.pitch, source.pixels + y * source.pitch, target.width * 4);
        return;
    }
    // The pass along x costs more per pixel, so it runs on whichever has fewer rows: the source,
    // or the picture already brought to the target height.
    const bool rows_first = target.height >= source.height;
    Image middle{nullptr, rows_first ? target.width : source.width,
                 rows_first ? source.height : target.height, 0};
    middle.pitch = middle.width * 4;
    std::unique_ptr<Uint8[]> buffer;
    if (middle.width == target.width && middle.height == target.height) {
        middle = target;  // one pass is all it takes
    } else if (middle.width == source.width && middle.height == source.height) {
        middle = source;
    } else {
        buffer =
            std::make_unique_for_overwrite<Uint8[]>(static_cast<std::size_t>(middle.pitch) * middle.height);
        middle.pixels = buffer.get();
    }
    if (rows_first) {
        if (middle.pixels != source.pixels) filter_rows(source, middle);
        if (middle.pixels != target.pixels) filter_columns(middle, target);
    } else {
        if (middle.pixels != source.pixels) filter_columns(source, middle);
        if (middle.pixels != target.pixels) filter_rows(middle, target);
    }
}
