/*
 * Runs SHA-256's rounds with the x86 SHA instructions, any number of blocks to a call, keeping the
 * hash in two registers between blocks. The check must have given true before the compression is
 * called, since a processor without these instructions cannot run it. Builds for other processors
 * get a check that gives false and a compression that does nothing.
 */
#include "engine/sha256_x86.h"

#include "engine/sha256_constants.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

bool sha_extensions_available()
{
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    // Worked out now, because the next query overwrites c.
    const bool ssse3_and_sse41 = (c & bit_SSSE3) != 0 && (c & bit_SSE4_1) != 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0)
        return false;
    return ssse3_and_sse41 && (b & bit_SHA) != 0;
}

__attribute__((target("sha,ssse3,sse4.1"))) void
sha_extensions_compress(std::uint32_t* state, const std::byte* blocks, std::size_t count)
{
    // The words as the instructions hold them: ABEF and CDGH.
    const __m128i swap_bytes = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // The names read from the highest word to the lowest: the low half AB of cdab goes above the
    // high half EF of efgh.
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (const std::byte* block = blocks; block != blocks + 64 * count; block += 64) {
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        // The last four groups of four message words (std::array would drop the vector type's attributes).
        __m128i w[4] = {}; // NOLINT(*-avoid-c-arrays)
        for (std::size_t group = 0; group < 16; ++group) {
            __m128i words;
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * group)), swap_bytes);
            } else {
                // w is a ring: for group 4, words 16 to 19 come from groups 0 to 3, and the alignr
                // picks words 9 to 12, each seven places back. The new group then replaces the
                // oldest, which no later group needs.
                const __m128i& before4 = w[group % 4];
                const __m128i& before3 = w[(group + 1) % 4];
                const __m128i& before2 = w[(group + 2) % 4];
                const __m128i& before1 = w[(group + 3) % 4];
                words = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(before4, before3),
                                                           _mm_alignr_epi8(before1, before2, 4)),
                                             before1);
            }
            w[group % 4] = words;
            // This aligned load needs sha256_round_constants to start on a 16-byte boundary.
            __m128i message = _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                       sha256_round_constants.data() + 4 * group)));
            // Two rounds turn the old ABEF into the new CDGH, so the result lands in cdgh; the
            // second call, given the message's upper two words, puts the roles right again.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Undoes the grouping, so that the words are stored in the caller's order.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool sha_extensions_available()
{
    return false;
}

void sha_extensions_compress(std::uint32_t* /*state*/, const std::byte* /*blocks*/, std::size_t /*count*/) {}

#endif
