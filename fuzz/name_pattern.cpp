// The wildcard matcher over arbitrary patterns and names, against a slow
// reference that tries every length each pattern element may take, and
// against properties that the rules promise. The input is the pattern, a zero
// byte, then the name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_pattern.h"
#include "require.h"

namespace {

char fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), fold);
    return result;
}

// The pattern's elements: each byte as itself, or as the search's wildcards.
enum class Kind { byte, star, dos_star, dos_qm, dos_dot };

std::vector<Kind> kinds_of(std::string_view pattern)
{
    std::vector<Kind> kinds;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const std::string_view rest = pattern.substr(p + 1);
        Kind kind = Kind::byte;
        if (pattern[p] == '?')
            kind = Kind::dos_qm;
        else if (pattern[p] == '*')
            kind = rest.starts_with('.') ? Kind::dos_star : Kind::star;
        else if (pattern[p] == '.' && (rest.empty() || rest.starts_with('?') || rest.starts_with('*')))
            kind = Kind::dos_dot;
        kinds.push_back(kind);
    }
    return kinds;
}

// Whether pattern[p..] matches name[n..]: every length that element p may
// take, remembered per (p, n). Cubic, for small inputs.
class Reference {
  public:
    Reference(std::string_view pattern, std::string_view name)
        : pattern_(pattern), name_(name), kinds_(kinds_of(pattern)), last_dot_(name.rfind('.')),
          known_((pattern.size() + 1) * (name.size() + 1), unknown)
    {
    }

    bool matches(std::size_t p, std::size_t n)
    {
        char& known = known_[p * (name_.size() + 1) + n];
        if (known == unknown)
            known = decide(p, n) ? 1 : 0;
        return known == 1;
    }

  private:
    static constexpr char unknown = -1;

    bool decide(std::size_t p, std::size_t n)
    {
        const std::size_t end = name_.size();
        if (p == pattern_.size())
            return n == end;
        const bool at_dot = n < end && name_[n] == '.';
        switch (kinds_[p]) {
        case Kind::star:
            for (std::size_t k = n; k <= end; ++k)
                if (matches(p + 1, k))
                    return true;
            return false;
        case Kind::dos_star:
            // Up to the last dot, never past it.
            for (std::size_t k = n; k <= end; ++k) {
                if (matches(p + 1, k))
                    return true;
                if (k == last_dot_)
                    return false;
            }
            return false;
        case Kind::dos_qm:
            if (n == end || at_dot)
                return matches(p + 1, n);
            return matches(p + 1, n + 1);
        case Kind::dos_dot: return (at_dot && matches(p + 1, n + 1)) || (n == end && matches(p + 1, n));
        case Kind::byte: return n < end && fold(pattern_[p]) == fold(name_[n]) && matches(p + 1, n + 1);
        }
        return false;
    }

    std::string_view pattern_;
    std::string_view name_;
    std::vector<Kind> kinds_;
    std::size_t last_dot_;
    std::vector<char> known_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view pattern = input.substr(0, split);
    const std::string_view name = input.substr(std::min(split + 1, input.size()));

    const bool matches = name_matches(pattern, name);
    require(name_matches(name, name), "a name does not match itself");
    for (const char* every : {"*", "*.*", "*.*.*"})
        require(name_matches(every, name), "\"*\", \"*.*\" or \"*.*.*\" leaves a name out");
    require(name_matches("*.", name) == (name.find('.') == std::string_view::npos || name.ends_with('.')),
            "\"*.\" does not match exactly the names without an extension");
    require(name_matches(pattern, upper(name)) == matches, "the name's letter case counts");
    if (matches)
        require(name_matches(std::string(pattern) + "*", name), "a \"*\" more loses a match");
    // The reference is cubic: small inputs only, to keep the runs fast.
    if (name.size() <= 256 && (pattern.size() + 1) * (name.size() + 1) <= 1 << 12)
        require(matches == Reference(pattern, name).matches(0, 0),
                "the matcher disagrees with the reference");
    return 0;
}
