// The Win32 backend's encoding of names: the ANSI code page's bytes, with
// the characters that it lacks carried (wide_names.h).
#include <windows.h>

#include <array>

#include "platform/text_encoding.h"
#include "system.h"
#include "wide_names.h"

namespace {

// A name marks each character that the code page lacks with this byte, followed by the character's
// UTF-8 bytes: U+4E2D goes in as 01 E4 B8 AD. U+0001 itself goes in as 01 01.
constexpr char carrier = '\x01';

// The code page's bytes of `wide`; false when it lacks a character of it.
// No best fit: a character outside the code page is refused, never replaced
// by a look-alike that names another file.
bool in_code_page(std::wstring_view wide, std::string& converted)
{
    converted.clear();
    // An empty text succeeds here, since WideCharToMultiByte reports a length of zero as an error.
    if (wide.empty())
        return true;
    const int length = static_cast<int>(wide.size());
    BOOL defaulted = FALSE;
    // This call only measures. `defaulted` turns true when some character would have been replaced
    // by the default one, which counts as a refusal just as a size of 0 does.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                         nullptr, &defaulted);
    if (size <= 0 || defaulted != FALSE)
        return false;
    converted.resize(static_cast<std::size_t>(size));
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, converted.data(), size,
                               nullptr, &defaulted) == size &&
           defaulted == FALSE;
}

// Surrogates are not refused: an unpaired 0xD800 becomes ED A0 80, which carried() reads back as
// the same unit, so that even a file name of broken UTF-16 survives the way there and back.
void append_utf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6U));
        text += static_cast<char>(0x80 | (code & 0x3FU));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12U));
        text += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        text += static_cast<char>(0x80 | (code & 0x3FU));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18U));
        text += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
        text += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
        text += static_cast<char>(0x80 | (code & 0x3FU));
    }
}

// The character that `text` carries at its start, and the bytes that carry
// it; 0 when it carries none there. The carrier before its own byte stands
// for itself; one before anything else is a byte of the code page.
std::size_t carried(std::string_view text, char32_t& code)
{
    // The smallest character that needs each length, indexed by that length. It refuses overlong
    // forms: E0 80 80 decodes to 0, below the 0x800 that three bytes begin at.
    static constexpr std::array<char32_t, 5> least = {0, 0, 0x80, 0x800, 0x10000};
    if (text.size() < 2 || text[0] != carrier)
        return 0;
    const auto lead = static_cast<unsigned char>(text[1]);
    if (text[1] == carrier) {
        code = lead;
        return 2;
    }
    // The leads C0 and C1 could begin only overlong forms, and those above F4 only characters past
    // U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // The carrier is not part of the length, hence the 1 taken off: 01 E4 B8 leaves two bytes
    // where E4 asks for three, and carries nothing.
    if (length == 0 || text.size() - 1 < length)
        return 0;
    // The mask drops the length bits of the lead: for three bytes it is 0x0F, so E4 B8 AD gives 4,
    // then 0x138, then 0x4E2D.
    code = lead & (0x7FU >> length);
    for (std::size_t k = 2; k <= length; ++k) {
        const auto next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0U) != 0x80)
            return 0;
        code = code << 6U | (next & 0x3FU);
    }
    // F4 90 80 80 passes the check of its lead but decodes to 0x110000, so the upper bound is
    // needed too. `code` may have been overwritten even when the result is 0; callers go by the
    // result.
    return code >= least.at(length) && code <= 0x10FFFF ? 1 + length : 0;
}

void append_wide(std::wstring& wide, std::string_view bytes)
{
    // MultiByteToWideChar fails for a length of zero, which comes up whenever a name starts or
    // ends with a carried character, or has two in a row.
    if (bytes.empty())
        return;
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    const std::size_t at = wide.size();
    wide.resize(at + static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data() + at, length);
}

} // namespace

namespace sys {

std::wstring wide_name(std::string_view name)
{
    std::wstring wide;
    std::size_t at = 0;
    // `at` and `from` count within what is left of `name`. `from` moves past carriers that carry
    // nothing and returns to 0 once a prefix has been removed.
    for (std::size_t from = 0; (at = name.find(carrier, from)) != name.npos;) {
        char32_t code = 0;
        const std::size_t length = carried(name.substr(at), code);
        if (length == 0) {
            // Such a carrier stays in the run of plain bytes, which append_wide later converts in
            // one piece.
            from = at + 1;
            continue;
        }
        append_wide(wide, name.substr(0, at));
        // wchar_t has 16 bits on Windows, so a character past U+FFFF takes two units: 0x1F600 less
        // 0x10000 is 0xF600, which gives D83D and DE00.
        if (code >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10U));
            wide += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FFU));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        name.remove_prefix(at + length);
        from = 0;
    }
    append_wide(wide, name);
    return wide;
}

std::string name_of_wide(std::wstring_view wide)
{
    std::string name;
    // A name that holds U+0001 must take the slow way even when the code page has all of it: its
    // carrier has to be doubled, or wide_name could read it together with the bytes after it as a
    // carried character.
    if (wide.find(static_cast<wchar_t>(carrier)) == wide.npos && in_code_page(wide, name))
        return name;
    // A conversion that failed may have left bytes in `name`.
    name.clear();
    std::string bytes;
    for (std::size_t k = 0; k < wide.size();) {
        // A surrogate pair is one character.
        const bool pair = k + 1 < wide.size() && wide[k] >= 0xD800 && wide[k] <= 0xDBFF &&
                          wide[k + 1] >= 0xDC00 && wide[k + 1] <= 0xDFFF;
        const std::wstring_view character = wide.substr(k, pair ? 2 : 1);
        k += character.size();
        if (character[0] != static_cast<wchar_t>(carrier) && in_code_page(character, bytes)) {
            name += bytes;
            continue;
        }
        name += carrier;
        // The reverse of the split in wide_name: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600.
        append_utf8(name, pair ? 0x10000 + ((character[0] - 0xD800U) << 10U) + (character[1] - 0xDC00U)
                               : static_cast<char32_t>(character[0]));
    }
    return name;
}

std::size_t carried_character(std::string_view text, char32_t& character)
{
    return carried(text, character);
}

bool code_page_holds(std::string_view name)
{
    char32_t code = 0;
    // A carrier byte that carries nothing does not count against the name; the search goes on
    // right behind it.
    for (std::size_t at = name.find(carrier); at != name.npos; at = name.find(carrier, at + 1))
        if (carried(name.substr(at), code) != 0)
            return false;
    return true;
}

bool text_from_utf16(std::u16string_view text, std::string& converted)
{
    // The cast relies on wchar_t being a UTF-16 unit, as it is on Windows. After a false result
    // `converted` is not to be used.
    return in_code_page(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()),
                        converted);
}

} // namespace sys

std::string path_of_wide(std::wstring_view path)
{
    return sys::name_of_wide(path);
}
