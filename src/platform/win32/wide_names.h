// Names between the layer's bytes and the system's UTF-16. A name is the
// ANSI code page's bytes; a character that the code page lacks, in a name
// that the command line gives or a folder holds, is carried as the byte 0x01
// and the character's UTF-8 (a lone surrogate as if it were a character), so
// that the name reaches that very file through the wide calls and is never
// given a look-alike of the code page's. Windows takes no 0x01 in a name.
// Private to the backend.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// `name` as the wide calls take it.
std::wstring wide_name(std::string_view name);

// `wide` as the layer holds names.
std::string name_of_wide(std::wstring_view wide);

// A wide call's text of at most `room` units: `call(buffer, room)` gives its
// length, without the closing zero, or the room that it needs when that is
// more, 0 for a failure. Empty for a failure.
template <typename Call> std::wstring wide_text(Call call, std::size_t room = 260)
{
    std::wstring text(room, L'\0');
    std::size_t length = call(text.data(), text.size());
    if (length >= text.size()) {
        text.assign(length, L'\0');
        length = call(text.data(), text.size());
    }
    text.resize(length < text.size() ? length : 0);
    return text;
}

} // namespace sys
