// The application manifest of each Windows program, read back from the
// resources of the built executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tool_run.h"

namespace {

// Reads `width` bytes, at most 4, as one number with the lowest byte first. The bytes 0B 01 give
// 0x10B. The range is checked here, so a damaged offset ends in an exception and not in a read
// outside the image.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width)
{
    if (at + width > bytes.size())
        throw std::out_of_range("past the end of the executable");
    std::uint32_t value = 0;
    // Goes from the highest byte down. The cast keeps a byte of 0x80 or more from being widened as
    // a negative number and spoiling the upper bits.
    for (std::size_t k = width; k-- > 0;)
        value = (value << 8U) | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The resource of `type` and `id` in a 32-bit PE executable, in its first
// language; none when it has no such resource.
std::optional<std::string> resource(std::string_view image, std::uint32_t type, std::uint32_t id)
{
    const auto u16 = [&](std::size_t at) { return little_endian(image, at, 2); };
    const auto u32 = [&](std::size_t at) { return little_endian(image, at, 4); };
    // The field at 0x3C holds the offset of the PE signature. The optional header follows the 4
    // signature bytes and the 20-byte file header, hence pe + 24 below.
    const std::uint32_t pe = u32(0x3C);
    if (image.substr(pe, 4) != std::string_view("PE\0\0", 4))
        throw std::runtime_error("not a PE executable");
    const std::uint32_t sections = u16(pe + 6);
    const std::uint32_t optional_header = pe + 24;
    if (u16(optional_header) != 0x10B)
        throw std::runtime_error("not a 32-bit executable");
    const std::uint32_t resources = u32(optional_header + 96 + 2 * 8); // data directory 2
    const std::uint32_t section_table = optional_header + u16(pe + 20);
    // Turns an address in the loaded image into an offset in the file. With a section at 0x5000
    // whose bytes lie at 0x3200 in the file, 0x5010 becomes 0x3210. The test uses the size stored
    // in the file, so an address in a part that exists only in memory is refused.
    const auto file_offset = [&](std::uint32_t address) -> std::uint32_t {
        for (std::uint32_t k = 0; k < sections; ++k) {
            const std::uint32_t section = section_table + 40 * k;
            const std::uint32_t start = u32(section + 12);
            if (address >= start && address < start + u32(section + 16))
                return u32(section + 20) + (address - start);
        }
        throw std::runtime_error("an address outside every section");
    };
    if (resources == 0)
        return std::nullopt;
    const std::uint32_t root = file_offset(resources);
    // The entry of `wanted` in the directory at `directory`, or of any first
    // entry without `wanted`: its offset from the root.
    const auto entry = [&](std::uint32_t directory, std::optional<std::uint32_t> wanted) {
        // A directory has a 16-byte header that ends in two counts, of named and of numbered
        // entries. Entries of both kinds follow in one row of 8 bytes each. A named one has the
        // top bit of its first field set, so it cannot match a small number.
        const std::uint32_t count = u16(directory + 12) + u16(directory + 14);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t at = directory + 16 + 8 * k;
            if (!wanted || u32(at) == *wanted)
                return std::optional<std::uint32_t>(u32(at + 4) & 0x7FFFFFFFU);
        }
        return std::optional<std::uint32_t>();
    };
    // The tree has three levels: type, id and language. Offsets in it count from the root, not
    // from the directory that holds them, so `root` is added at each step.
    const auto of_type = entry(root, type);
    const auto of_id = of_type ? entry(root + *of_type, id) : std::nullopt;
    const auto of_language = of_id ? entry(root + *of_id, std::nullopt) : std::nullopt;
    if (!of_language)
        return std::nullopt;
    const std::uint32_t data = root + *of_language;
    // The last record gives an image address and a size. Unlike the offsets in the tree, this
    // address has to go through file_offset.
    return std::string(image.substr(file_offset(u32(data)), u32(data + 4)));
}

constexpr std::uint32_t manifest_type = 24; // RT_MANIFEST
// The id under which Windows looks for the manifest of an executable when it starts a process.
constexpr std::uint32_t process_manifest = 1;

} // namespace

TEST(Manifest, EachWindowsProgramCarriesTheManifest)
{
    if (!tools().windows)
        GTEST_SKIP() << "only Windows programs carry a manifest";
    const std::string manifest = read_file(MANIFEST_PATH);
    // The settings are looked for in the manifest's source only. The comparison at the end carries
    // them over to the programs.
    for (const std::string_view needed : {
             R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
             "<ws2:longPathAware>true</ws2:longPathAware>",
             R"(<supportedOS Id="{e2011457-1546-43c5-a5fe-008deee3d3f0}"/>)", // Vista
             R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)", // 7
             R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)", // 8
             R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)", // 8.1
             R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", // 10 and 11
         })
        EXPECT_NE(manifest.find(needed), std::string::npos) << needed;
    // The programs name files by the system's ANSI code page, never by UTF-8.
    EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
    // The embedded manifest must equal the source byte for byte. A program without the resource
    // gives no value, which compares unequal and fails as well.
    for (const fs::path& program : {tools().bindle, tools().unbindle, tools().velarc})
        EXPECT_EQ(resource(read_file(program), manifest_type, process_manifest), manifest) << program;
}
