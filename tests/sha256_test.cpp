/*
 * Checks the SHA-256 hasher and its hex text form against fixed digests and against itself. Text
 * passes through a byte view into a hasher's update, finish yields the digest, and comparisons are
 * made on its hex form. The fixed digests anchor the results; the tests on cutting and reuse then
 * only compare one way of feeding the hasher with another. The last test turns hex back into a
 * digest and checks which texts are refused.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "engine/sha256.h"

namespace {

// The view owns nothing, so the text must outlive its use. A literal comes in without its closing
// zero: "abc" gives 3 bytes.
std::span<const std::byte> bytes(std::string_view text)
{
    return std::as_bytes(std::span(text.data(), text.size()));
}

std::string hex_of(std::string_view text)
{
    Sha256 hash;
    hash.update(bytes(text));
    return sha256_hex(hash.finish());
}

struct Vector {
    std::string message;
    std::string_view digest;
};

TEST(Sha256, GivesTheDigestsOfTheStandardsExamples)
{
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstno"
         "pqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const auto& [message, digest] : vectors)
        EXPECT_EQ(hex_of(message), digest) << message;
}

TEST(Sha256, GivesTheDigestOfAMillionAsFedInPieces)
{
    // 977 is 15 * 64 + 17, so each piece ends 17 bytes further into a 64-byte block than the last,
    // and updates begin at shifting offsets.
    const std::string piece(977, 'a');
    Sha256 hash;
    std::size_t left = 1'000'000;
    // After 1023 whole pieces 529 bytes are left, which first(left) can take from one piece.
    for (; left > piece.size(); left -= piece.size())
        hash.update(bytes(piece));
    hash.update(bytes(piece).first(left));
    EXPECT_EQ(sha256_hex(hash.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The lengths where the padding and the length take one block or two.
TEST(Sha256, PadsEveryLengthAroundABlocksEnd)
{
    // Padding adds one byte and an 8-byte length: 55 + 1 + 8 fills a block exactly, while 56
    // spills into another. 119 and 120 repeat this one block later.
    const std::pair<std::size_t, std::string_view> cases[] = {
        {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const auto& [length, digest] : cases)
        EXPECT_EQ(hex_of(std::string(length, 'a')), digest) << length;
}

TEST(Sha256, GivesOneDigestHoweverTheBytesAreCut)
{
    std::string message;
    for (int k = 0; k < 300; ++k)
        message += static_cast<char>(k * 7 + 3);
    const std::string whole = hex_of(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        // The middle piece is empty, one byte or a whole block's length.
        for (const std::size_t second : {cut, cut + 1, cut + 64}) {
            // Near the end the pieces shrink: cut 290 with second 354 gives 290, 10 and 0 bytes.
            const std::size_t end = std::min(second, message.size());
            Sha256 hash;
            hash.update(bytes(message).first(cut));
            hash.update(bytes(message).subspan(cut, end - cut));
            hash.update(bytes(message).subspan(end));
            EXPECT_EQ(sha256_hex(hash.finish()), whole) << cut << " " << second;
        }
    }
}

TEST(Sha256, StartsAnewAfterFinishing)
{
    Sha256 hash;
    hash.update(bytes("something else"));
    hash.finish();
    hash.update(bytes("abc"));
    EXPECT_EQ(sha256_hex(hash.finish()), hex_of("abc"));
}

TEST(Sha256FromHex, ReadsWhatSha256HexWritesAndNothingElse)
{
    const std::string digest = hex_of("abc");
    ASSERT_TRUE(sha256_from_hex(digest));
    EXPECT_EQ(sha256_hex(*sha256_from_hex(digest)), digest);

    std::string upper = digest;
    upper[0] = 'B';
    // Wrong lengths (0, 63, 65), then 64 characters with one bad: upper case, beyond f, a space.
    const std::string refused[] = {"",    digest.substr(1),       digest + "0",
                                   upper, "g" + digest.substr(1), " " + digest.substr(1)};
    for (const std::string& text : refused)
        EXPECT_FALSE(sha256_from_hex(text)) << text;
}

} // namespace
