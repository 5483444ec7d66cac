/*
 * Turns a ModState into JSON text and back, names and recognizes the files kept in GAME.mods, and
 * edits the list of installed mods. Small readers check the members one by one and throw Damage
 * with the member's path, which read_state catches and gives to its caller as `problem`.
 * check_game compares GAME's sum with the ones recorded. install_mod, uninstall_mods and
 * order_mods change the list in memory, finding mods through find_mod; when one of them fails it
 * sets `problem`, returns false and leaves the list as it was.
 */
#include "engine/mods/state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "archive/archive_check.h"
#include "engine/reporting.h"
#include "platform/name_text.h"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json sum_json(const FileSum& sum)
{
    return {{"size", sum.size}, {"sha256", sha256_hex(sum.sha256)}};
}

// A file's stamp with the SHA-256 it vouches for.
ordered_json stamp_json(const FileStamp& stamp, const FileSum& sum)
{
    // The hash is written into the stamp a second time, so that stamp_of can tell whether the
    // stamp still belongs to the sum beside it.
    return {{"volume", stamp.volume},
            {"index", stamp.index},
            {"modified", stamp.modified},
            {"sha256", sha256_hex(sum.sha256)}};
}

// "size" and "sha256" stand beside "file", not in an object of their own, so that sum_of reads a
// kept file and a plain sum alike.
ordered_json kept_json(const KeptFile& kept)
{
    return {{"file", kept.file}, {"size", kept.sum.size}, {"sha256", sha256_hex(kept.sum.sha256)}};
}

// What read_state refuses, thrown from deep in the reading.
struct Damage {
    // A whole phrase that names the member: read_state passes it on unchanged.
    std::string problem;
};

// `where` comes already quoted: `"mods"[0]` with the key name gives `"mods"[0]."name"`. At the top
// level it is empty, and the quoted key stands alone.
std::string member_path(const std::string& where, const std::string& key)
{
    return (where.empty() ? "" : where + ".") + '"' + key + '"';
}

// The reference points into `object` and is good only as long as the parsed document. A missing
// member reads `no "version"` at the top level and `"original" has no "file"` below it.
const json& member(const json& object, const std::string& where, const std::string& key)
{
    const auto found = object.find(key);
    if (found == object.end())
        throw Damage{(where.empty() ? "no " : where + " has no ") + '"' + key + '"'};
    return *found;
}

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

std::uint64_t size_member(const json& object, const std::string& where)
{
    const json& value = member(object, where, "size");
    // The parser makes an unsigned number only of a whole number from 0 up, so -1, 1.5 and "12" in
    // quotes are all refused.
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

// The optional "stamp" of a file, written by velarc since it kept stamps;
// nothing when it was taken of other bytes than `sum` (a hash changed by
// hand), so that the file is hashed.
std::optional<FileStamp> stamp_of(const json& object, const std::string& where, const FileSum& sum)
{
    if (!object.contains("stamp"))
        return std::nullopt;
    const std::string path = member_path(where, "stamp");
    // A stamp that is there but malformed is damage, unlike one that is absent or was taken of
    // other bytes.
    const json& stamp = object_at(object["stamp"], path);
    const json& modified = member(stamp, path, "modified");
    // This one is signed, unlike "volume" and "index", so a value below zero is accepted.
    if (!modified.is_number_integer())
        throw Damage{member_path(path, "modified") + " is not a whole number"};
    const FileStamp found{number_member(stamp, path, "volume"), number_member(stamp, path, "index"),
                          modified.get<std::int64_t>()};
    // contains must come first: on a const object, [] may only be asked for a key that is there.
    if (!stamp.contains("sha256") || stamp["sha256"] != sha256_hex(sum.sha256))
        return std::nullopt;
    return found;
}

// The optional "game_file" of the original: GAME's own old file, a hard link.
bool game_file_of(const json& original)
{
    // An absent member or a value other than true counts as false; it is not damage.
    return original.contains("game_file") && original["game_file"] == true;
}

FileSum sum_member(const json& object, const std::string& where, const std::string& key)
{
    const std::string path = member_path(where, key);
    return sum_of(object_at(member(object, where, key), path), path);
}

KeptFile kept_member(const json& object, const std::string& where, const std::string& key)
{
    const std::string path = member_path(where, key);
    const json& kept = object_at(member(object, where, key), path);
    std::string file = text_member(kept, path, "file");
    // The kept files are read, and the leftovers removed, in GAME.mods/
    // alone: by the rule of an entry's name, one that gives a file there.
    if (!names_a_file(name_verdict(file)))
        throw Damage{member_path(path, "file") + " is not the name of a file in the folder"};
    return {std::move(file), sum_of(kept, path)};
}

InstalledMod mod_of(const json& value, const std::string& path)
{
    // Called for its check alone. The members in the braces below are then read from left to
    // right, so the first bad one is the one reported.
    object_at(value, path);
    InstalledMod mod{text_member(value, path, "name"), text_member(value, path, "source"),
                     kept_member(value, path, "copy")};
    if (mod.name.empty())
        throw Damage{member_path(path, "name") + " is empty"};
    return mod;
}

ModState state_of(const json& top)
{
    if (!top.is_object())
        throw Damage{"not a JSON object"};
    // Checked before the other members, so that a state of another version is refused for its
    // version and not for a member that this one happens to miss.
    const json& version = member(top, "", "version");
    if (!version.is_number_integer())
        throw Damage{R"("version" is not a whole number)"};
    if (version.get<std::int64_t>() != mod_state_version)
        throw Damage{"version " + version.dump() + ", which this velarc does not know (it knows version " +
                     std::to_string(mod_state_version) + ")"};

    ModState state;
    state.original = kept_member(top, "", "original");
    // [] is sure to find the member, as kept_member has just shown that it is there and is an
    // object.
    const json& original = top["original"];
    state.original_stamp = stamp_of(original, R"("original")", state.original.sum);
    state.original_is_game_file = game_file_of(original);
    const json& mods = member(top, "", "mods");
    if (!mods.is_array())
        throw Damage{R"("mods" is not a list)"};
    for (std::size_t k = 0; k < mods.size(); ++k) {
        const std::string path = R"("mods"[)" + std::to_string(k) + "]";
        state.mods.push_back(mod_of(mods[k], path));
        // Compares each mod with those before it: of lives, hard, lives the third is refused as
        // having the name of "mods"[0]. Only the exact spelling counts, so names that differ in
        // case are let through, and find_mod deals with them.
        for (std::size_t earlier = 0; earlier < k; ++earlier)
            if (state.mods[earlier].name == state.mods[k].name)
                throw Damage{member_path(path, "name") + R"( is the name of "mods"[)" +
                             std::to_string(earlier) + "] too"};
    }
    state.written = sum_member(top, "", "written");
    state.written_stamp = stamp_of(top["written"], R"("written")", state.written);
    // "previous" and "before_rebase" may be absent, which leaves them unset; when present they
    // must be complete, or the state is refused.
    if (top.contains("previous"))
        state.previous = sum_member(top, "", "previous");
    if (top.contains("before_rebase")) {
        const json& before = object_at(top["before_rebase"], R"("before_rebase")");
        // Values in braces are evaluated in order, so kept_member has checked before["original"]
        // by the time game_file_of looks at it.
        state.before_rebase = {kept_member(before, R"("before_rebase")", "original"),
                               sum_member(before, R"("before_rebase")", "written"),
                               game_file_of(before["original"])};
    }
    return state;
}

std::size_t line_of(std::string_view text, std::size_t byte)
{
    const std::string_view before = text.substr(0, std::min(byte, text.size()));
    return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

// The mod of `name`: the one of that very name, or else the first that
// matches it (a state that an older velarc wrote may hold "X" and "x").
std::optional<std::size_t> find_mod(const std::vector<InstalledMod>& mods, const std::string& name)
{
    // The exact name goes first: with "X" and "x" both installed, "x" finds the second, though the
    // first matches it by mod_key as well.
    const auto named =
        std::find_if(mods.begin(), mods.end(), [&name](const InstalledMod& mod) { return mod.name == name; });
    const std::string key = mod_key(name);
    const auto matching =
        named != mods.end() ? named : std::find_if(mods.begin(), mods.end(), [&key](const InstalledMod& mod) {
            return mod_key(mod.name) == key;
        });
    if (matching == mods.end())
        return std::nullopt;
    return static_cast<std::size_t>(matching - mods.begin());
}

std::string not_installed(const std::string& name, const std::vector<InstalledMod>& mods)
{
    std::string problem = "no mod named " + in_quotes(name) + " is installed";
    // The first mod opens the bracket, so with no mods installed the message has none, and the
    // return below must not close one.
    for (std::size_t k = 0; k < mods.size(); ++k)
        problem += (k == 0 ? " (installed: " : ", ") + shown_name(mods[k].name);
    return mods.empty() ? problem : problem + ")";
}

// The code point that a well-formed UTF-8 sequence of `text` begins with, and its length.
std::pair<char32_t, std::size_t> code_point(std::string_view text)
{
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned lead = byte(0);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A sequence that the end of the text cuts short gives its first byte alone, with length 1, so
    // that mod_key still moves forward. `text` must not be empty.
    if (length > text.size())
        return {lead, 1};
    // The mask drops the length bits of the first byte, and each further byte adds six bits. For
    // C3 A9 the length is 2 and the mask 1F: C3 leaves 3, and 3 shifted by six with 29 added is
    // E9, an e with acute.
    char32_t code = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6U) | (byte(k) & 0x3FU);
    return {code, length};
}

// The capital of a small letter of ASCII or of the Western code page, as
// file_key has it; any other code point as it is.
char32_t capital(char32_t code)
{
    // In both ranges the capital stands 0x20 lower: E9 becomes C9. F7 is the division sign and has
    // no capital. FF is left to the switch, since 0x20 lower stands the sharp s.
    if ((code >= U'a' && code <= U'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7))
        return code - 0x20;
    switch (code) {
    case 0x161: return 0x160; // s with caron
    case 0x153: return 0x152; // ligature oe
    case 0x17E: return 0x17D; // z with caron
    case 0xFF: return 0x178;  // y with diaeresis
    default: return code;
    }
}

void append_utf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
        return;
    }
    // The inverse of code_point, for two bytes or more.
    const std::size_t length = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    // Shifting F00 by the length leaves, in the low byte, the first byte's mark: C0 for two bytes,
    // E0 for three, F0 for four. C9 thus gives C0 with 3, that is C3, and then 80 with 9, that is
    // 89.
    text += static_cast<char>((0xF00U >> length) | (code >> (6 * (length - 1))));
    for (std::size_t k = length - 1; k > 0; --k)
        text += static_cast<char>(0x80U | ((code >> (6 * (k - 1))) & 0x3FU));
}

} // namespace

std::string state_text(const ModState& state)
{
    // ordered_json writes the members in the order of insertion, so the same state gives the same
    // text.
    ordered_json mods = ordered_json::array();
    for (const InstalledMod& mod : state.mods)
        mods.push_back({{"name", mod.name}, {"source", mod.source}, {"copy", kept_json(mod.copy)}});
    ordered_json top = {
        {"version", mod_state_version},
        {"original", kept_json(state.original)},
        {"mods", mods},
        {"written", sum_json(state.written)},
    };
    // The optional parts are written only when set, since state_of takes an absent member as
    // unset. Each stamp is stored with the hash of its own sum, which stamp_of requires.
    if (state.original_stamp)
        top["original"]["stamp"] = stamp_json(*state.original_stamp, state.original.sum);
    if (state.original_is_game_file)
        top["original"]["game_file"] = true;
    if (state.written_stamp)
        top["written"]["stamp"] = stamp_json(*state.written_stamp, state.written);
    if (state.previous)
        top["previous"] = sum_json(*state.previous);
    if (state.before_rebase) {
        top["before_rebase"] = {{"original", kept_json(state.before_rebase->original)},
                                {"written", sum_json(state.before_rebase->written)}};
        if (state.before_rebase->original_is_game_file)
            top["before_rebase"]["original"]["game_file"] = true;
    }
    // dump throws on a string that is not valid UTF-8, so the names, sources and file names in the
    // state must be valid by now.
    return top.dump(2) + "\n";
}

std::optional<ModState> read_state(std::string_view text, std::string& problem)
{
    try {
        // The parsed document ends with this statement; state_of copies what it needs out of it,
        // so the result holds no reference to it.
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
    // Asked before `previous`: when a change gives the same bytes as before, both sums are equal
    // and GAME is consistent.
    if (game == state.written)
        return GameCheck::consistent;
    // An unset `previous` equals no sum, so without one a GAME that differs from `written` counts
    // as changed.
    if (game == state.previous)
        return GameCheck::interrupted;
    return GameCheck::changed;
}

std::string kept_file_name(std::string_view kind, const Sha256Digest& sha256)
{
    // The name follows from the bytes: 16 of the 64 digits of their hash, so equal bytes of one
    // kind get the same name. velarc_file_name checks for this very form, so the two must change
    // together.
    return std::string(kind) + "-" + sha256_hex(sha256).substr(0, 16) + ".arc";
}

bool velarc_file_name(std::string_view file)
{
    if (file == state_file_name || file == folder_mark_name ||
        std::find(std::begin(temporary_names), std::end(temporary_names), file) != std::end(temporary_names))
        return true;
    const auto kept_as = [file](std::string_view kind) {
        const std::string_view prefix = kind == "mod" ? "mod-" : "original-";
        // The length must match exactly: "mod-", 16 digits and ".arc" make 24 characters, and with
        // "original-" it is 29. This also makes sure that the 16 digits taken below are there.
        if (!file.starts_with(prefix) || !file.ends_with(".arc") || file.size() != prefix.size() + 16 + 4)
            return false;
        // Lowercase digits only, as kept_file_name writes them; a file with capitals there is not
        // taken for velarc's.
        const std::string_view digits = file.substr(prefix.size(), 16);
        return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    return kept_as("mod") || kept_as("original");
}

std::vector<std::string> leftover_files(const ModState& state, std::span<const std::string> folder_files)
{
    // True for a file that must stay: one whose name is not of velarc's making, or one that the
    // state still refers to, the original from before a rebase included. A temporary file that the
    // state does not name is a leftover.
    const auto named = [&state](const std::string& file) {
        return !velarc_file_name(file) || file == state_file_name || file == folder_mark_name ||
               file == state.original.file ||
               (state.before_rebase && file == state.before_rebase->original.file) ||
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
    // The min lets the last four characters be taken from a shorter name too, which then comes
    // whole.
    std::string lower(file_name.substr(file_name.size() - std::min<std::size_t>(file_name.size(), 4)));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // "Hard.ARC" becomes "Hard", with the rest of its spelling kept. A file named just ".arc"
    // keeps its name, as nothing would be left of it.
    if (lower == ".arc" && file_name.size() > 4)
        file_name.remove_suffix(4);
    return json_text(name_in_utf8(file_name));
}

std::string mod_key(std::string_view name)
{
    // Dots and spaces at the end do not count: "Hard. " and "hard" both give the key "HARD". For a
    // name of nothing else, npos + 1 wraps to 0 and the key is empty.
    name = name.substr(0, name.find_last_not_of(". ") + 1);
    std::string key;
    while (!name.empty()) {
        const auto [code, length] = code_point(name);
        append_utf8(key, capital(code));
        name.remove_prefix(length);
    }
    return key;
}

bool install_mod(std::vector<InstalledMod>& mods, InstalledMod mod, bool replace, std::string& problem)
{
    const std::optional<std::size_t> same = find_mod(mods, mod.name);
    if (!same) {
        // A new mod goes to the end of the load order.
        mods.push_back(std::move(mod));
        return true;
    }
    InstalledMod& installed = mods[*same];
    // An empty copy.file marks a mod that is in the list but has no copy yet. A second source
    // under its name is refused even with `replace`, or one of the two would drop out without a
    // word.
    if (installed.source != mod.source && installed.copy.file.empty()) {
        problem = shown_path(installed.source) + " and " + shown_path(mod.source) + " are both mods named " +
                  shown_name(installed.name) + ": install one of them alone, with --name";
        return false;
    }
    // The same source passes without `replace`, so a mod can be installed again from where it
    // came.
    if (installed.source != mod.source && !replace) {
        problem = "a mod named " + shown_name(installed.name) + " is installed from " +
                  shown_path(installed.source) + ": use --name, or --replace to put it in that mod's place";
        return false;
    }
    // Assigned in place, so the mod keeps its position in the load order; its name takes the new
    // spelling.
    installed = std::move(mod);
    return true;
}

bool uninstall_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names, std::string& problem)
{
    // All names are looked up before the first mod is moved, so an unknown name leaves `mods`
    // whole. A mod named twice is just marked twice.
    std::vector<bool> named(mods.size());
    for (const std::string& name : names) {
        const std::optional<std::size_t> found = find_mod(mods, name);
        if (!found) {
            problem = not_installed(name, mods);
            return false;
        }
        named[*found] = true;
    }
    std::vector<InstalledMod> left;
    // Going through the list in its own order keeps the load order of the mods that stay.
    for (std::size_t k = 0; k < mods.size(); ++k)
        if (!named[k])
            left.push_back(std::move(mods[k]));
    mods = std::move(left);
    return true;
}

bool order_mods(std::vector<InstalledMod>& mods, std::span<const std::string> names, std::string& problem)
{
    std::vector<bool> named(mods.size());
    std::vector<InstalledMod> ordered;
    for (const std::string& name : names) {
        const std::optional<std::size_t> found = find_mod(mods, name);
        if (!found) {
            problem = not_installed(name, mods);
            return false;
        }
        // The mark is on the mod and not on the spelling, so "hard" and "HARD" are refused as well
        // when both find the same mod.
        if (named[*found]) {
            problem = in_quotes(name) + " is named twice";
            return false;
        }
        named[*found] = true;
        // Copied, not moved: a later name may still be refused, and `mods` must then be intact.
        ordered.push_back(mods[*found]);
    }
    // No mod was taken twice, so once none is left out either, `ordered` holds each installed mod
    // exactly once and may replace the list.
    for (std::size_t k = 0; k < mods.size(); ++k) {
        if (!named[k]) {
            problem = "the order leaves out " + in_quotes(mods[k].name) + " (name every installed mod once)";
            return false;
        }
    }
    mods = std::move(ordered);
    return true;
}
