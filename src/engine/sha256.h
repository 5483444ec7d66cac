// SHA-256 (FIPS 180-4), fed in pieces: velarc hashes a game's archive while
// it reads or writes it, so that it can tell later whether the file is still
// the one it wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    void update(std::span<const std::byte> bytes);
    // The digest of every byte given; the hash then starts anew.
    Sha256Digest finish();

  private:
    void compress(const std::byte* block);

    std::array<std::uint32_t, 8> state_ = initial_state;
    std::array<std::byte, 64> block_{};
    std::size_t filled_ = 0;   // bytes waiting in block_
    std::uint64_t length_ = 0; // bytes given in all

    static constexpr std::array<std::uint32_t, 8> initial_state = {
        0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
    };
};

// 64 lowercase hexadecimal digits.
std::string sha256_hex(const Sha256Digest& digest);
// The digest that 64 lowercase hexadecimal digits give; nothing for any other text.
std::optional<Sha256Digest> sha256_from_hex(std::string_view text);
