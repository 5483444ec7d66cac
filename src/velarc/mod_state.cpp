/*
 * Turns the record of the installed mods into JSON text and back, and holds the rules for changing
 * the list of mods. On reading, state_of goes down through small helpers that each check one
 * member; the first fault is thrown as Damage, with the path of the member, and read_state turns
 * it into the caller's `problem`. The functions that change the list work on a vector whose order
 * is the load order and whose names are unique. Nothing here touches the disk: texts, hashes and
 * file names come from the caller.
 */
#include "velarc/mod_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "velarc/reporting.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json sum_json(const FileSum& sum)
{
    return {{"size", sum.size}, {"sha256", sha256_hex(sum.sha256)}};
}

ordered_json stamp_json(const FileStamp& stamp)
{
    return {{"volume", stamp.volume}, {"index", stamp.index}, {"modified", stamp.modified}};
}

// The sum lies flat beside "file", not in an object of its own, which is why kept_member hands the
// same object to sum_of.
ordered_json kept_json(const KeptFile& kept)
{
    return {{"file", kept.file}, {"size", kept.sum.size}, {"sha256", sha256_hex(kept.sum.sha256)}};
}

// What read_state refuses, thrown from deep in the reading.
struct Damage {
    // Shown to the user as it is, so it names the member at fault.
    std::string problem;
};

// With where `"mods"[0]` and key `name` this gives `"mods"[0]."name"`; with an empty `where`, the
// top of the file, just `"name"`.
std::string member_path(const std::string& where, const std::string& key)
{
    return (where.empty() ? "" : where + ".") + '"' + key + '"';
}

// The result refers into the parsed document and is good only as long as that lives; read_state
// keeps it through the whole of state_of.
const json& member(const json& object, const std::string& where, const std::string& key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw Damage{(where.empty() ? "no " : where + " has no ") + '"' + key + '"'};
    return *found;
}

// Gives the value back so that the check can stand inside another call, as in sum_member.
const json& object_at(const json& value, const std::string& path)
{
    if (!value.is_object())
        throw Damage{path + " is not an object"};
    return value;
}

std::string text_member(const json& object, const std::string& where, const std::string& key)
{
    const json& value = member(object, where, key);
    if (!value.is_string())
        throw Damage{member_path(where, key) + " is not a string"};
    return value.get<std::string>();
}

// The parser stores a whole number without a sign as unsigned, so -1, 1.5 and "12" in quotes are
// all refused here.
std::uint64_t size_member(const json& object, const std::string& where)
{
    const json& value = member(object, where, "size");
    if (!value.is_number_unsigned())
        throw Damage{member_path(where, "size") + " is not a whole number of bytes"};
    return value.get<std::uint64_t>();
}

FileSum sum_of(const json& object, const std::string& where)
{
    const std::optional<Sha256Digest> sha256 = sha256_from_hex(text_member(object, where, "sha256"));
    if (!sha256)
        throw Damage{member_path(where, "sha256") + " is not 64 lowercase hexadecimal digits"};
    return {size_member(object, where), *sha256};
}

std::uint64_t number_member(const json& object, const std::string& where, const std::string& key)
{
    const json& value = member(object, where, key);
    if (!value.is_number_unsigned())
        throw Damage{member_path(where, key) + " is not a whole number"};
    return value.get<std::uint64_t>();
}

// The optional "stamp" of a file, written by velarc since it kept stamps.
std::optional<FileStamp> stamp_of(const json& object, const std::string& where)
{
    // A missing stamp is no damage, but one that is there must be whole. The test also has to come
    // before object["stamp"], since the const operator[] of nlohmann::json must not be given a
    // missing key.
    if (!object.contains("stamp"))
        return std::nullopt;
    const std::string path = member_path(where, "stamp");
    const json& stamp = object_at(object["stamp"], path);
    return FileStamp{number_member(stamp, path, "volume"), number_member(stamp, path, "index"),
                     static_cast<std::int64_t>(number_member(stamp, path, "modified"))};
}

FileSum sum_member(const json& object, const std::string& where, const std::string& key)
{
    const std::string path = member_path(where, key);
    return sum_of(object_at(member(object, where, key), path), path);
}

// The kept files are read, and the leftovers removed, in GAME.mods/ alone.
bool plain_file_name(std::string_view name)
{
    // Both separators and the colon are refused on every system, so "..", "sub/a.arc" and
    // "C:a.arc" all fail, whichever system wrote the state.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

KeptFile kept_member(const json& object, const std::string& where, const std::string& key)
{
    const std::string path = member_path(where, key);
    const json& kept = object_at(member(object, where, key), path);
    std::string file = text_member(kept, path, "file");
    if (!plain_file_name(file))
        throw Damage{member_path(path, "file") + " is not the name of a file in the folder"};
    return {std::move(file), sum_of(kept, path)};
}

InstalledMod mod_of(const json& value, const std::string& path)
{
    object_at(value, path);
    // The braces evaluate from left to right, so of several faults the first in the order name,
    // source, copy is told.
    InstalledMod mod{text_member(value, path, "name"), text_member(value, path, "source"),
                     kept_member(value, path, "copy")};
    // A name is what uninstall and order find a mod by, so an empty one is damage.
    if (mod.name.empty())
        throw Damage{member_path(path, "name") + " is empty"};
    return mod;
}

ModState state_of(const json& top)
{
    if (!top.is_object())
        throw Damage{"not a JSON object"};
    // Checked before the other members, so that a state of another version is told as that and not
    // as one with a member missing.
    const json& version = member(top, "", "version");
    if (!version.is_number_integer())
        throw Damage{R"("version" is not a whole number)"};
    if (version.get<std::int64_t>() != mod_state_version)
        throw Damage{"version " + version.dump() + ", which this velarc does not know (it knows version " +
                     std::to_string(mod_state_version) + ")"};

    ModState state;
    state.original = kept_member(top, "", "original");
    // Needs no check of its own: kept_member has just shown that it is there and an object.
    const json& original = top["original"];
    state.original_stamp = stamp_of(original, R"("original")");
    // Anything but a plain true, such as 1 or "yes", reads as false and not as damage.
    state.original_is_game_file = original.contains("game_file") && original["game_file"] == true;
    const json& mods = member(top, "", "mods");
    if (!mods.is_array())
        throw Damage{R"("mods" is not a list)"};
    for (std::size_t k = 0; k < mods.size(); ++k) {
        const std::string path = R"("mods"[)" + std::to_string(k) + "]";
        state.mods.push_back(mod_of(mods[k], path));
        // Names must be unique because find_mod stops at the first match. If the third mod has the
        // first one's name, the message reads `"mods"[2]."name" is the name of "mods"[0] too`.
        for (std::size_t earlier = 0; earlier < k; ++earlier)
            if (state.mods[earlier].name == state.mods[k].name)
                throw Damage{member_path(path, "name") + R"( is the name of "mods"[)" +
                             std::to_string(earlier) + "] too"};
    }
    state.written = sum_member(top, "", "written");
    state.written_stamp = stamp_of(top["written"], R"("written")");
    if (top.contains("previous"))
        state.previous = sum_member(top, "", "previous");
    return state;
}

// Counts the newlines before `byte`, an offset from 0, and adds one. In "{", a newline and "x",
// the parser stops at its third byte, so the offset is 2, one newline stands before it, and the
// line is 2. An offset past the end counts as the end.
std::size_t line_of(std::string_view text, std::size_t byte)
{
    const std::string_view before = text.substr(0, std::min(byte, text.size()));
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

std::vector<InstalledMod>::const_iterator find_mod(const std::vector<InstalledMod>& mods,
                                                   const std::string& name)
{
    return std::find_if(mods.begin(), mods.end(),
                        [&name](const InstalledMod& mod) { return mod.name == name; });
}

std::string not_installed(const std::string& name)
{
    return "no mod named " + in_quotes(name) + " is installed";
}

} // namespace

std::string state_text(const ModState& state)
{
    // Made an array outright: a default value would be null when no mod is installed, and state_of
    // would refuse that as "not a list".
    ordered_json mods = ordered_json::array();
    for (const InstalledMod& mod : state.mods)
        mods.push_back({{"name", mod.name}, {"source", mod.source}, {"copy", kept_json(mod.copy)}});
    // The ordered type writes the members in this order; the plain json type would sort them by
    // key. What is written here must be what state_of reads, so change the two together, and
    // mod_state_version when older readers could not follow.
    ordered_json top = {
        {"version", mod_state_version},
        {"original", kept_json(state.original)},
        {"mods", mods},
        {"written", sum_json(state.written)},
    };
    // The optional members are written only when they hold something, and state_of reads their
    // absence as empty or false.
    if (state.original_stamp)
        top["original"]["stamp"] = stamp_json(*state.original_stamp);
    if (state.original_is_game_file)
        top["original"]["game_file"] = true;
    if (state.written_stamp)
        top["written"]["stamp"] = stamp_json(*state.written_stamp);
    if (state.previous)
        top["previous"] = sum_json(*state.previous);
    // dump throws when a string is not valid UTF-8, so the mods' names and sources must be that
    // before they come here.
    return top.dump(2) + "\n";
}

// `problem` is set only when the result is empty; on success it keeps its old value.
std::optional<ModState> read_state(std::string_view text, std::string& problem)
{
    try {
        return state_of(json::parse(text));
    } catch (const json::parse_error& error) {
        // The byte after the one where reading stopped, counted from 1.
        problem = "not valid JSON (line " + std::to_string(line_of(text, error.byte - 1)) + ")";
    } catch (const Damage& damage) {
        problem = damage.problem;
    }
    return std::nullopt;
}

GameCheck check_game(const ModState& state, const FileSum& game)
{
    // The order matters when `written` and `previous` are the same sum: the game then counts as
    // consistent, not interrupted. An empty `previous` equals no sum, so without one a game that
    // differs from `written` is changed.
    if (game == state.written)
        return GameCheck::consistent;
    if (game == state.previous)
        return GameCheck::interrupted;
    return GameCheck::changed;
}

// The first 16 of the 64 digits stand for 8 bytes of the hash. The name follows from the kind and
// the content alone, so the same bytes kept again under one kind get the same name.
std::string kept_file_name(std::string_view kind, const Sha256Digest& sha256)
{
    return std::string(kind) + "-" + sha256_hex(sha256).substr(0, 16) + ".arc";
}

std::vector<std::string> leftover_files(const ModState& state, std::span<const std::string> folder_files)
{
    // A kept file that the state gains must be named here as well, or it would be listed as a
    // leftover.
    const auto named = [&state](const std::string& file) {
        return file == state_file_name || file == state.original.file ||
               std::any_of(state.mods.begin(), state.mods.end(),
                           [&file](const InstalledMod& mod) { return mod.copy.file == file; });
    };
    std::vector<std::string> leftovers;
    std::copy_if(folder_files.begin(), folder_files.end(), std::back_inserter(leftovers),
                 [&named](const std::string& file) { return !named(file); });
    return leftovers;
}

std::string mod_name(std::string_view file_name)
{
    // The ending is the last four characters, or the whole of a shorter name, since the minimum
    // keeps the subtraction from going below zero.
    std::string lower(file_name.substr(file_name.size() - std::min<std::size_t>(file_name.size(), 4)));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // "Hd.ARC" becomes "Hd", its own case kept, while a file called just ".arc" keeps its name,
    // which would be empty otherwise.
    if (lower == ".arc" && file_name.size() > 4)
        file_name.remove_suffix(4);
    return json_text(file_name);
}

// A mod of the same name is replaced where it stands and so keeps its place in the load order; a
// new one goes to the end, where it wins over the others.
void install_mod(std::vector<InstalledMod>& mods, InstalledMod mod)
{
    const auto same = std::find_if(mods.begin(), mods.end(), [&mod](const InstalledMod& installed) {
        return installed.name == mod.name;
    });
    if (same != mods.end())
        *same = std::move(mod);
    else
        mods.push_back(std::move(mod));
}

bool uninstall_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names, std::string& problem)
{
    // All the names are checked before anything is erased, so one unknown name leaves the list as
    // it was. A name given twice does no harm.
    for (const std::string& name : names) {
        if (find_mod(mods, name) == mods.end()) {
            problem = not_installed(name);
            return false;
        }
    }
    std::erase_if(mods, [&names](const InstalledMod& mod) {
        return std::find(names.begin(), names.end(), mod.name) != names.end();
    });
    return true;
}

bool order_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names, std::string& problem)
{
    // Built apart and moved into `mods` only at the end, so every refusal leaves the old order in
    // place.
    std::vector<InstalledMod> ordered;
    for (const std::string& name : names) {
        const auto mod = find_mod(mods, name);
        if (mod == mods.end()) {
            problem = not_installed(name);
            return false;
        }
        if (find_mod(ordered, name) != ordered.end()) {
            problem = in_quotes(name) + " is named twice";
            return false;
        }
        ordered.push_back(*mod);
    }
    // The first loop let in only installed names, each once, so a mod missing from `ordered` is
    // the one fault left. With A, B and C installed, the order C, A is refused for leaving out B.
    for (const InstalledMod& mod : mods) {
        if (find_mod(ordered, mod.name) == ordered.end()) {
            problem = "the order leaves out " + in_quotes(mod.name) + " (name every installed mod once)";
            return false;
        }
    }
    mods = std::move(ordered);
    return true;
}
