/*
 * Hashes bytes given in pieces of any size: update folds each whole 64-byte block into state_, by
 * the processor's SHA instructions or the portable rounds, and keeps the remainder in block_ for
 * the next call. finish sends the padding through update as well, reads the digest out of state_
 * and resets the object. The two hex functions turn a digest into text and back.
 */
#include "engine/sha256.h"

#include <algorithm>
#include <bit>

#include "engine/sha256_constants.h"
#include "engine/sha256_x86.h"

namespace {

constexpr std::string_view hex_digits = "0123456789abcdef";

// Set while the program's static objects are initialized; a hash made before that reads false and
// takes the portable path, which gives the same digest.
const bool extensions = sha_extensions_available();

} // namespace

void Sha256::compress(const std::byte* block)
{
    if (extensions) {
        sha_extensions_compress(state_.data(), block, 1);
        return;
    }
    std::array<std::uint32_t, 64> w{};
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = std::to_integer<std::uint32_t>(block[4 * t]) << 24U |
               std::to_integer<std::uint32_t>(block[4 * t + 1]) << 16U |
               std::to_integer<std::uint32_t>(block[4 * t + 2]) << 8U |
               std::to_integer<std::uint32_t>(block[4 * t + 3]);
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3U);
        const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10U);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // A copy, so that state_ keeps the words from before the block until the rounds' result is
    // added to them.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                                 ((e & f) ^ (~e & g)) + sha256_round_constants[t] + w[t];
        const std::uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> rounds = {a, b, c, d, e, f, g, h};
    for (std::size_t k = 0; k < 8; ++k)
        state_[k] += rounds[k];
}

void Sha256::update(std::span<const std::byte> bytes)
{
    length_ += bytes.size();
    if (filled_ > 0) {
        // With 60 bytes waiting and 10 given, 4 complete the block and 6 go on to the code below.
        const std::size_t taken = std::min(bytes.size(), block_.size() - filled_);
        std::copy_n(bytes.begin(), taken, block_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += taken;
        bytes = bytes.subspan(taken);
        if (filled_ < block_.size())
            return;
        compress(block_.data());
        filled_ = 0;
    }
    // Whole blocks straight from the caller's bytes, the rest kept for later.
    if (extensions) {
        const std::size_t whole = bytes.size() / block_.size();
        sha_extensions_compress(state_.data(), bytes.data(), whole);
        bytes = bytes.subspan(whole * block_.size());
    }
    for (; bytes.size() >= block_.size(); bytes = bytes.subspan(block_.size()))
        compress(bytes.data());
    std::copy(bytes.begin(), bytes.end(), block_.begin());
    filled_ = bytes.size();
}

Sha256Digest Sha256::finish()
{
    // A one bit, zeros up to 8 bytes before a block's end, the length in bits.
    const std::uint64_t bits = length_ * 8;
    std::array<std::byte, 72> padding{};
    padding[0] = std::byte{0x80};
    // The length must fit behind the 0x80 byte: 55 waiting bytes put it at 1, so 9 bytes end this
    // block; 56 put it at 64, so 72 bytes, the longest padding, run through a second block.
    const std::size_t length_at = (filled_ < 56 ? 56 : 120) - filled_;
    for (std::size_t k = 0; k < 8; ++k)
        padding[length_at + k] = static_cast<std::byte>(bits >> (56 - 8 * k));
    // bits was taken before this call, which adds the padding to length_ too. The bytes now end on
    // a block's edge, so state_ is final.
    update(std::span(padding).first(length_at + 8));

    Sha256Digest digest{};
    for (std::size_t k = 0; k < 32; ++k)
        digest[k] = static_cast<std::uint8_t>(state_[k / 4] >> (24 - 8 * (k % 4)));
    *this = Sha256{};
    return digest;
}

std::string sha256_hex(const Sha256Digest& digest)
{
    std::string text;
    for (const std::uint8_t byte : digest) {
        text += hex_digits[byte >> 4U];
        text += hex_digits[byte & 0xFU];
    }
    return text;
}

std::optional<Sha256Digest> sha256_from_hex(std::string_view text)
{
    if (text.size() != 64)
        return std::nullopt;
    Sha256Digest digest{};
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::size_t value = hex_digits.find(text[k]);
        if (value == std::string_view::npos)
            return std::nullopt;
        // The high digit comes first: "a7" gives 0x0a, then 0x0a << 4 | 7 = 0xa7.
        digest[k / 2] = static_cast<std::uint8_t>(std::size_t{digest[k / 2]} << 4U | value);
    }
    return digest;
}
