// The POSIX backend's encoding of names: UTF-8.
#include "system.h"

namespace sys {

// Turns UTF-16 into UTF-8 one code point at a time. On false, `converted` keeps what came before
// the bad unit, so a caller must not use it as the whole name.
bool text_from_utf16(std::u16string_view text, std::string& converted)
{
    converted.clear();
    for (std::size_t k = 0; k < text.size(); ++k) {
        char32_t code = text[k];
        // A low surrogate is consumed with its high one below, so one met here has no partner.
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (k + 1 == text.size() || text[k + 1] < 0xDC00 || text[k + 1] > 0xDFFF)
                return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as F0 9F 98 80. The ++k skips the low half.
            code = 0x10000 + ((code - 0xD800) << 10U) + (text[++k] - 0xDC00U);
        }
        if (code < 0x80) {
            converted += static_cast<char>(code);
        } else if (code < 0x800) {
            converted += static_cast<char>(0xC0 | (code >> 6U));
            converted += static_cast<char>(0x80 | (code & 0x3FU));
        } else if (code < 0x10000) {
            converted += static_cast<char>(0xE0 | (code >> 12U));
            converted += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            converted += static_cast<char>(0x80 | (code & 0x3FU));
        } else {
            converted += static_cast<char>(0xF0 | (code >> 18U));
            converted += static_cast<char>(0x80 | ((code >> 12U) & 0x3FU));
            converted += static_cast<char>(0x80 | ((code >> 6U) & 0x3FU));
            converted += static_cast<char>(0x80 | (code & 0x3FU));
        }
    }
    return true;
}

} // namespace sys
