#include "PelorinsKit/notes/Adler32.h"

#include <algorithm>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

quint32 adler32Of(QByteArrayView data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    size_t left = size_t(data.size());
    quint32 sum = 1;
    quint32 weighted = 0;
#if defined(__SSE2__)
    constexpr quint32 modulus = 65521;
    // The most bytes zlib sums before it reduces, rounded down to whole blocks: the sums cannot
    // overflow over so many.
    constexpr size_t blocksAtOnce = 5552 / 16;
    const __m128i zero = _mm_setzero_si128();
    // Each byte of a block adds to the weighted sum once for itself and once for each byte after
    // it in the block.
    const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (left >= 16) {
        const size_t blocks = std::min(left / 16, blocksAtOnce);
        // The sums of the blocks, those of the blocks before each block, and the bytes weighted
        // by their place in their block.
        __m128i blockSums = zero;
        __m128i sumsBefore = zero;
        __m128i weightedSums = zero;
        for (size_t i = 0; i < blocks; ++i) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
            sumsBefore = _mm_add_epi64(sumsBefore, blockSums);
            blockSums = _mm_add_epi64(blockSums, _mm_sad_epu8(block, zero));
            weightedSums = _mm_add_epi32(weightedSums, _mm_madd_epi16(_mm_unpacklo_epi8(block, zero), firstWeights));
            weightedSums = _mm_add_epi32(weightedSums, _mm_madd_epi16(_mm_unpackhi_epi8(block, zero), lastWeights));
        }
        alignas(16) quint64 blockLanes[2];
        alignas(16) quint64 beforeLanes[2];
        alignas(16) quint32 weightedLanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(blockLanes), blockSums);
        _mm_store_si128(reinterpret_cast<__m128i*>(beforeLanes), sumsBefore);
        _mm_store_si128(reinterpret_cast<__m128i*>(weightedLanes), weightedSums);
        const quint64 added = blockLanes[0] + blockLanes[1];
        const quint64 weightedAdded = 16 * (beforeLanes[0] + beforeLanes[1]) + weightedLanes[0] + weightedLanes[1]
            + weightedLanes[2] + weightedLanes[3];
        const size_t length = 16 * blocks;
        weighted = quint32((weighted + quint64(length) * sum + weightedAdded) % modulus);
        sum = quint32((sum + added) % modulus);
        bytes += length;
        left -= length;
    }
#endif
    // What is left, fewer bytes than a block here, all of them elsewhere.
    return quint32(adler32_z(weighted << 16 | sum, bytes, left));
}
