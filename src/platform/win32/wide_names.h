// Names for the system's wide functions. The programs name files by the ANSI
// code page, but the ANSI functions refuse a path of MAX_PATH characters or
// more (Wine's always, Windows' unless long paths are switched on), while
// the wide ones take what the file system takes: the name goes over in
// UTF-16, converted as the ANSI functions would convert it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sys {

inline std::wstring wide_name(const std::string& name)
{
    const int size = static_cast<int>(name.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// A name that a wide function gave, in the code page, as an ANSI function
// would give it.
inline std::string ansi_name(std::wstring_view wide)
{
    const int size = static_cast<int>(wide.size());
    std::string name(static_cast<std::size_t>(
                         WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), size, name.data(), static_cast<int>(name.size()), nullptr,
                        nullptr);
    return name;
}

// The full path of `name`, empty when it cannot be told.
inline std::wstring full_wide_path(const std::wstring& name)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // Too short: the length asked for counts the closing zero.
    if (length >= full.size()) {
        full.assign(length, L'\0');
        length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length < full.size() ? length : 0);
    return full;
}

} // namespace sys
