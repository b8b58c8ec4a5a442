#include "media/Resampler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media/PictureMemory.h"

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

// Target pixels [begin, end) of one row filtered along x, every pixel mixing its source pixels,
// all four bytes alike. `in` holds source pixel `base` at its start.
void filter_row(const Uint8* in, int base, Uint8* out, int begin, int end, const Taps& taps) {
    for (int x = begin; x < end; ++x) {
        const int* index = taps.index.data() + taps.start[x];
        const Sint16* weight = taps.weight.data() + taps.start[x];
        const int count = taps.count[x];
        Uint8* to = out + (x - begin) * 4;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;
        for (int k = 0; k < count; k += 2) {
            // Bytes of the two pixels interleaved in 16-bit lanes: a0 b0 a1 b1 a2 b2 a3 b3.
            __m128i pair = _mm_unpacklo_epi8(_mm_unpacklo_epi8(load_pixel(in + (index[k] - base) * 4),
                                                               load_pixel(in + (index[k + 1] - base) * 4)),
                                             zero);
            sums = _mm_add_epi32(sums, _mm_madd_epi16(pair, pair_weights(weight + k)));
        }
        __m128i bytes = settle_lanes(sums);
        bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), zero);
        const std::int32_t pixel = _mm_cvtsi128_si32(bytes);
        std::memcpy(to, &pixel, sizeof pixel);
#else
        std::int32_t sums[4] = {0, 0, 0, 0};
        for (int k = 0; k < count; ++k) {
            const Uint8* p = in + (index[k] - base) * 4;
            for (int c = 0; c < 4; ++c) sums[c] += weight[k] * p[c];
        }
        for (int c = 0; c < 4; ++c) to[c] = settle(sums[c]);
#endif
    }
}

// One target row mixed from whole source rows: every byte of the row alike. `rows` holds source
// row `base` at its start.
void filter_column(const Uint8* rows, int base, int pitch, int row_bytes, const int* index,
                   const Sint16* weight, int count, Uint8* out) {
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= row_bytes; i += 16) {
        __m128i sums[4] = {zero, zero, zero, zero};
        for (int k = 0; k < count; k += 2) {
            const __m128i a =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (index[k] - base) * pitch + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (index[k + 1] - base) * pitch + i));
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
        for (int k = 0; k < count; ++k) sum += weight[k] * rows[(index[k] - base) * pitch + i];
        out[i] = settle(sum);
    }
}
// The first and last entry of `taps` over the target indices [begin, end): the source indices
// those target pixels read.
std::pair<int, int> sources_of(const Taps& taps, int begin, int end) {
    int low = taps.index[taps.start[begin]];
    int high = low;
    for (int i = begin; i < end; ++i) {
        for (int k = taps.start[i]; k < taps.start[i] + taps.count[i]; ++k) {
            low = std::min(low, taps.index[k]);
            high = std::max(high, taps.index[k]);
        }
    }
    return {low, high};
}

// The target indices whose taps read any source index in [begin, end), as [first, last + 1);
// empty when none does.
std::pair<int, int> targets_of(const Taps& taps, int begin, int end) {
    int first = -1;
    int last = -1;
    const int targets = static_cast<int>(taps.start.size());
    for (int i = 0; i < targets; ++i) {
        for (int k = taps.start[i]; k < taps.start[i] + taps.count[i]; ++k) {
            if (taps.index[k] >= begin && taps.index[k] < end) {
                if (first < 0) first = i;
                last = i;
                break;
            }
        }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}
}  // namespace

Rect Resampler::reach(int source_w, int source_h, int target_w, int target_h, const Rect& changed) {
    const int x0 = std::max(changed.x, 0);
    const int y0 = std::max(changed.y, 0);
    const int x1 = std::min(changed.x + changed.w, source_w);
    const int y1 = std::min(changed.y + changed.h, source_h);
    if (x0 >= x1 || y0 >= y1 || target_w < 1 || target_h < 1) return Rect{};
    const auto [left, right] = targets_of(make_taps(source_w, target_w), x0, x1);
    const auto [top, bottom] = targets_of(make_taps(source_h, target_h), y0, y1);
    if (left >= right || top >= bottom) return Rect{};
    return Rect{left, top, right - left, bottom - top};
}

void Resampler::resample(const Image& source, const Image& target) {
    resample(source, target, Rect{0, 0, target.width, target.height});
}

void Resampler::resample(const Image& source, const Image& target, const Rect& part) {
    const int x0 = std::max(part.x, 0);
    const int y0 = std::max(part.y, 0);
    const int x1 = std::min(part.x + part.w, target.width);
    const int y1 = std::min(part.y + part.h, target.height);
    if (x0 >= x1 || y0 >= y1) return;
    const int width = x1 - x0;
    Uint8* out = target.pixels + y0 * target.pitch + x0 * 4;
    if (source.width == target.width && source.height == target.height) {
        for (int y = y0; y < y1; ++y)
            std::memcpy(out + (y - y0) * target.pitch, source.pixels + y * source.pitch + x0 * 4, width * 4);
        return;
    }
    const Taps across = make_taps(source.width, target.width);
    const Taps down = make_taps(source.height, target.height);
    // The pass along x costs more per pixel, so it runs on whichever has fewer rows: the source,
    // or the picture already brought to the target height. Each target pixel is made by the same
    // two passes whatever part is asked for, so a part has the bytes of the whole.
    if (target.height >= source.height) {
        // Along x, the source rows the part's rows read, into a middle of the part's width.
        const auto [top, bottom] = sources_of(down, y0, y1);
        const int rows = bottom - top + 1;
        const Uint8* middle = source.pixels + top * source.pitch + x0 * 4;
        int pitch = source.pitch;
        PictureMemory::Bytes buffer;
        if (source.width != target.width) {
            pitch = width * 4;
            buffer = PictureMemory::bytes(static_cast<std::size_t>(pitch) * rows);
            if (!buffer) throw std::bad_alloc();
            for (int row = 0; row < rows; ++row)
                filter_row(source.pixels + (top + row) * source.pitch, 0, buffer.get() + row * pitch, x0, x1,
                           across);
            middle = buffer.get();
        }
        for (int y = y0; y < y1; ++y) {
            filter_column(middle, top, pitch, width * 4, down.index.data() + down.start[y],
                          down.weight.data() + down.start[y], down.count[y], out + (y - y0) * target.pitch);
        }
    } else {
        // Along y, the source columns the part's columns read, into a middle of the part's rows.
        const auto [left, right] = sources_of(across, x0, x1);
        const int columns = right - left + 1;
        const int pitch = columns * 4;
        PictureMemory::Bytes buffer = PictureMemory::bytes(static_cast<std::size_t>(pitch) * (y1 - y0));
        if (!buffer) throw std::bad_alloc();
        for (int y = y0; y < y1; ++y) {
            Uint8* row = buffer.get() + (y - y0) * pitch;
            filter_column(source.pixels + left * 4, 0, source.pitch, pitch, down.index.data() + down.start[y],
                          down.weight.data() + down.start[y], down.count[y], row);
            filter_row(row, left, out + (y - y0) * target.pitch, x0, x1, across);
        }
    }
}
