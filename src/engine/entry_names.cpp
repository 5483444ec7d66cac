/*
 * Checks the names of new entries and reports what is wrong with them, or finds those that would
 * give the same file. Text is tested against the code page before it is encoded, the encoded field
 * is then judged as it will be stored, and a cut name is noted after the write.
 */
#include "engine/entry_names.h"

#include <algorithm>

#include "archive/verdict.h"
#include "engine/reporting.h"
#include "platform/name_text.h"

bool name_allowed(Events& events, std::string_view subject, std::string_view label, const NameField& field)
{
    const Verdict verdict = name_verdict(decode_name_field(field));
    // Offset and size are 0 because only the name is judged; the entry exists to give
    // problem_message its name.
    const DirectoryEntry entry{field, 0, 0};
    if (!verdict.sound())
        events.refusal(Refusal::name_refused);
    for (const Problem problem : told_problems())
        if (verdict.has(problem))
            events.message(subject, std::string(label) + ": " + problem_message(problem, entry, 0));
    return verdict.sound();
}

bool name_held(Events& events, std::string_view subject, std::string_view name)
{
    if (code_page_holds(name))
        return true;
    events.refusal(Refusal::name_refused);
    events.message(subject, "a name that the code page cannot hold");
    return false;
}

bool names_held(Events& events, std::span<const std::string> names)
{
    bool held = true;
    // The call stands before && held so that it runs for every name: the other way round, the
    // first bad name would silence the reports of the rest.
    for (const std::string& name : names)
        held = name_held(events, name, name) && held;
    return held;
}

void note_stored_name(Events& events, std::string_view subject, std::string_view wanted,
                      std::string_view stored)
{
    // A note names its file inside the text: "velarc: note: SUBJECT is stored as ...".
    if (stored != wanted)
        events.message("note", shown_path(subject) + " is stored as " + in_quotes(stored));
}

std::vector<std::pair<std::size_t, std::size_t>> same_files(std::span<const std::string> names)
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        keys.emplace_back(file_key(names[k]), k);
    // Equal keys become neighbours, the lowest position first. Keys x, y, x, x sort to x0, x2, x3,
    // y1, which gives the pairs (2, 0) and (3, 0).
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::size_t, std::size_t>> same;
    std::size_t first = 0; // of the run of equal keys that k is in
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].first != keys[first].first)
            first = k;
        else
            same.emplace_back(keys[k].second, keys[first].second);
    }
    // The pairs come out in the order of the keys, so they are sorted again by the later position.
    std::sort(same.begin(), same.end());
    return same;
}
