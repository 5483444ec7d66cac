#include "platform/name_pattern.h"

#include <cstddef>
#include <utility>
#include <vector>

char folded(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

enum class Wildcard { none, star, star_before_dot, question, dot_at_end };

Wildcard wildcard_at(std::string_view pattern, std::size_t p)
{
    const bool last = p + 1 == pattern.size();
    const char next = last ? '\0' : pattern[p + 1];
    switch (pattern[p]) {
    case '?': return Wildcard::question;
    case '*': return next == '.' ? Wildcard::star_before_dot : Wildcard::star;
    case '.': return last || next == '?' || next == '*' ? Wildcard::dot_at_end : Wildcard::none;
    default: return Wildcard::none;
    }
}

// Whether the pattern element at p may match nothing before name[n], or
// before the name's end when at_end.
bool may_match_nothing(Wildcard wildcard, bool at_end, char c)
{
    switch (wildcard) {
    case Wildcard::star:
    case Wildcard::star_before_dot: return true;
    case Wildcard::question: return at_end || c == '.';
    case Wildcard::dot_at_end: return at_end;
    case Wildcard::none: return false;
    }
    return false;
}

} // namespace

// A walk of every pattern position that the name's bytes so far can reach:
// pattern length × name length steps at most, whatever the wildcards.
bool name_matches(std::string_view pattern, std::string_view name)
{
    const std::size_t last_dot = name.rfind('.');
    const std::size_t positions = pattern.size() + 1;
    // Two sets of positions in one allocation: p lies in the set at `now` once
    // the pattern before p has matched the name before n; the set at `next`
    // gathers the same for n + 1.
    std::vector<bool> sets(2 * positions, false);
    std::size_t now = 0;
    std::size_t next = positions;
    sets[now] = true;
    for (std::size_t n = 0;; ++n) {
        const bool at_end = n == name.size();
        const char c = at_end ? '\0' : name[n];
        // Matching nothing only moves forward: one pass closes the set.
        for (std::size_t p = 0; p < pattern.size(); ++p)
            if (sets[now + p] && may_match_nothing(wildcard_at(pattern, p), at_end, c))
                sets[now + p + 1] = true;
        if (at_end)
            return sets[now + pattern.size()];
        bool any = false;
        const auto reach = [&](std::size_t p, bool can) {
            if (can)
                sets[next + p] = any = true;
        };
        for (std::size_t p = 0; p < pattern.size(); ++p) {
            if (!sets[now + p])
                continue;
            switch (wildcard_at(pattern, p)) {
            case Wildcard::star: reach(p, true); break;
            case Wildcard::star_before_dot: reach(p, n != last_dot); break;
            case Wildcard::question: reach(p + 1, c != '.'); break;
            case Wildcard::dot_at_end: reach(p + 1, c == '.'); break;
            case Wildcard::none: reach(p + 1, folded(pattern[p]) == folded(c)); break;
            }
        }
        if (!any)
            return false;
        for (std::size_t p = 0; p < positions; ++p)
            sets[now + p] = false;
        std::swap(now, next);
    }
}
