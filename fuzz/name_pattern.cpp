// The wildcard matcher over arbitrary patterns and names, against a plain
// dynamic program over the same rules. The input is the pattern, a zero byte,
// then the name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/name_pattern.h"
#include "require.h"

namespace {

char fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// matches[p * (n_end + 1) + n]: whether pattern[p..] matches name[n..].
bool reference_glob(std::string_view pattern, std::string_view name)
{
    const std::size_t columns = name.size() + 1;
    std::vector<bool> matches((pattern.size() + 1) * columns, false);
    matches[pattern.size() * columns + name.size()] = true;
    for (std::size_t p = pattern.size(); p-- > 0;)
        for (std::size_t n = name.size() + 1; n-- > 0;) {
            const bool more = n < name.size();
            bool match = false;
            if (pattern[p] == '*')
                match = matches[(p + 1) * columns + n] || (more && matches[p * columns + n + 1]);
            else if (more && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n])))
                match = matches[(p + 1) * columns + n + 1];
            matches[p * columns + n] = match;
        }
    return matches[0];
}

bool reference_matches(std::string_view pattern, std::string_view name)
{
    return reference_glob(pattern, name) ||
           (pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
            reference_glob(pattern.substr(0, pattern.size() - 2), name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view pattern = input.substr(0, split);
    const std::string_view name = input.substr(std::min(split + 1, input.size()));

    const bool matches = name_matches(pattern, name);
    require(name_matches(name, name), "a name does not match itself");
    require(name_matches("*", name), "\"*\" does not match every name");
    // The reference is quadratic: small inputs only, to keep the runs fast.
    if ((pattern.size() + 1) * (name.size() + 1) <= 1 << 16)
        require(matches == reference_matches(pattern, name), "the matcher disagrees with the reference");
    return 0;
}
