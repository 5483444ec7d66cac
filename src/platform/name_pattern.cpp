#include "platform/name_pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

char folded(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

// What a pattern byte stands for, by the byte after it (name_pattern.h).
enum class Wildcard { none, star, star_before_dot, question, dot_or_end };

Wildcard wildcard_at(std::string_view pattern, std::size_t p)
{
    const bool last = p + 1 == pattern.size();
    const char next = last ? '\0' : pattern[p + 1];
    switch (pattern[p]) {
    case '?': return Wildcard::question;
    case '*': return next == '.' ? Wildcard::star_before_dot : Wildcard::star;
    case '.': return last || next == '?' || next == '*' ? Wildcard::dot_or_end : Wildcard::none;
    default: return Wildcard::none;
    }
}

// Whether an element may match nothing where the name holds c, or at the
// name's end.
bool may_match_nothing(Wildcard wildcard, bool at_end, char c)
{
    switch (wildcard) {
    case Wildcard::star:
    case Wildcard::star_before_dot: return true;
    case Wildcard::question: return at_end || c == '.';
    case Wildcard::dot_or_end: return at_end;
    case Wildcard::none: return false;
    }
    return false;
}

// The bytes after the pattern's last wildcard each match one byte, so they
// must end the name: most names of a folder fail here, before any walk.
bool ends_alike(std::string_view pattern, std::string_view name, LetterFold fold)
{
    for (std::size_t k = 1; k <= pattern.size(); ++k) {
        const std::size_t p = pattern.size() - k;
        if (wildcard_at(pattern, p) != Wildcard::none)
            return true;
        if (k > name.size() || fold(pattern[p]) != fold(name[name.size() - k]))
            return false;
    }
    return true;
}

// A walk of every pattern position that the name's bytes so far can reach:
// pattern length × name length steps at most, whatever the wildcards, and
// fewer where the reached positions lie close together.
bool walk(std::string_view pattern, std::string_view name, LetterFold fold)
{
    const std::size_t last_dot = name.rfind('.');
    const std::size_t positions = pattern.size() + 1;
    // Two sets of positions side by side: p lies in the set at `now` once the
    // pattern before p has matched the name before n, and all of them lie from
    // `first` to `last`; the set at `next` gathers the same for n + 1. The
    // usual short patterns need no allocation.
    constexpr std::size_t short_pattern = 63;
    std::array<unsigned char, 2 * (short_pattern + 1)> kept{};
    std::vector<unsigned char> allocated(pattern.size() > short_pattern ? 2 * positions : 0, 0);
    unsigned char* const sets = pattern.size() > short_pattern ? allocated.data() : kept.data();
    std::size_t now = 0;
    std::size_t next = positions;
    std::size_t first = 0;
    std::size_t last = 0;
    sets[now] = 1;
    for (std::size_t n = 0;; ++n) {
        const bool at_end = n == name.size();
        const char c = at_end ? '\0' : name[n];
        // Matching nothing only moves forward: one pass closes the set.
        for (std::size_t p = first; p <= last && p < pattern.size(); ++p)
            if (sets[now + p] != 0 && may_match_nothing(wildcard_at(pattern, p), at_end, c)) {
                sets[now + p + 1] = 1;
                last = std::max(last, p + 1);
            }
        if (at_end)
            return sets[now + pattern.size()] != 0;
        std::size_t next_first = positions;
        std::size_t next_last = 0;
        const auto reach = [&](std::size_t p, bool can) {
            if (!can)
                return;
            sets[next + p] = 1;
            next_first = std::min(next_first, p);
            next_last = std::max(next_last, p);
        };
        for (std::size_t p = first; p <= last && p < pattern.size(); ++p) {
            if (sets[now + p] == 0)
                continue;
            switch (wildcard_at(pattern, p)) {
            case Wildcard::star: reach(p, true); break;
            case Wildcard::star_before_dot: reach(p, n != last_dot); break;
            case Wildcard::question: reach(p + 1, c != '.'); break;
            case Wildcard::dot_or_end: reach(p + 1, c == '.'); break;
            case Wildcard::none: reach(p + 1, fold(pattern[p]) == fold(c)); break;
            }
        }
        if (next_first == positions)
            return false;
        std::fill(sets + now + first, sets + now + last + 1, 0);
        std::swap(now, next);
        first = next_first;
        last = next_last;
    }
}

} // namespace

bool name_matches(std::string_view pattern, std::string_view name, LetterFold fold)
{
    return ends_alike(pattern, name, fold) && walk(pattern, name, fold);
}
