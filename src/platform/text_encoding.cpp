/*
 * Hands the conversion to the backend, which fixes the encoding.
 */
#include "platform/text_encoding.h"

#include "system.h"

bool system_text_from_utf16(std::u16string_view text, std::string& converted)
{
    return sys::text_from_utf16(text, converted);
}
