#include "engine/progress.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/terminal.h"
#include "engine/reporting.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line shows only for a copy that lasts, and changes at most five times
// a second, so that it costs nothing to a short run.
constexpr auto first_showing = std::chrono::seconds(1);
constexpr auto between_showings = std::chrono::milliseconds(200);
// A copy goes in slices of this size, so that the line moves within a large entry.
constexpr std::uint64_t slice = std::uint64_t{16} << 20;
// Narrower than the narrowest usual terminal, so that the line never wraps.
constexpr std::size_t widest_line = 79;

struct ProgressState {
    bool on = false;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::string entry;
    Clock::time_point start;
    Clock::time_point shown;
    std::size_t shown_width = 0; // of the line on the screen, 0 when there is none
};
ProgressState progress;

std::string amount(double bytes)
{
    static constexpr std::array<const char*, 4> units = {"B", "KiB", "MiB", "GiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units.at(unit));
    return text.data();
}

void show(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    std::string line =
        amount(static_cast<double>(progress.done)) + " of " + amount(static_cast<double>(progress.total)) +
        ", " + amount(static_cast<double>(progress.done) / seconds) + "/s, " + shown_name(progress.entry);
    line.resize(std::min(line.size(), widest_line));
    const std::size_t width = line.size();
    // Blanks over what is left of a longer line before.
    line.append(progress.shown_width > width ? progress.shown_width - width : 0, ' ');
    std::cerr << '\r' << line << std::flush;
    progress.shown_width = width;
    progress.shown = now;
}

void maybe_show()
{
    if (!progress.on)
        return;
    const Clock::time_point now = Clock::now();
    if (now - progress.start >= first_showing && now - progress.shown >= between_showings)
        show(now);
}

} // namespace

void progress_begin(std::uint64_t total, bool quiet)
{
    progress = ProgressState{};
    progress.on = !quiet && standard_error_is_terminal();
    progress.total = total;
    progress.start = Clock::now();
}

void progress_entry(std::string_view name)
{
    progress.entry = name;
    maybe_show();
}

void progress_advance(std::uint64_t bytes)
{
    progress.done += bytes;
    maybe_show();
}

CopyResult copy_counted(ByteFile& from, ByteFile& to, std::uint64_t size)
{
    while (size > 0) {
        const std::uint64_t part = std::min(size, slice);
        const CopyResult copied = file_copy(from, to, part);
        if (copied.status != Status::ok)
            return copied;
        size -= part;
        progress_advance(part);
    }
    return {};
}

void progress_end()
{
    if (progress.shown_width != 0)
        std::cerr << '\r' << std::string(progress.shown_width, ' ') << '\r' << std::flush;
    progress = ProgressState{};
}
