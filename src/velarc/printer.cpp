/*
 * Prints messages and output as they come, and keeps at most one progress line on standard error,
 * redrawn in place. progress decides when a line is due, show draws it, and clear blanks it;
 * shown_width_ tells the latter two how much of the screen to cover. run_printed ties a Printer to
 * one piece of work.
 */
#include "velarc/printer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>

#include "engine/reporting.h"
#include "platform/terminal.h"

namespace {

// The line shows only for a copy that lasts, and changes at most five times
// a second, so that it costs nothing to a short run.
constexpr auto first_showing = std::chrono::seconds(1);
constexpr auto between_showings = std::chrono::milliseconds(200);
// Narrower than the narrowest usual terminal, so that the line never wraps.
constexpr std::size_t widest_line = 79;

std::string amount(double bytes)
{
    static constexpr std::array<const char*, 4> units = {"B", "KiB", "MiB", "GiB"};
    std::size_t unit = 0;
    // 1536 becomes "1.5 KiB". The bound stops at the last unit, so 5 TiB reads "5120.0 GiB".
    while (bytes >= 1024 && unit + 1 < units.size()) {
        bytes /= 1024;
        ++unit;
    }
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units.at(unit));
    return text.data();
}

} // namespace

Printer::Printer(bool quiet) : line_allowed_(!quiet && standard_error_is_terminal()) {}

// Takes away a line still showing when the work stopped before its copy reported an end.
Printer::~Printer()
{
    clear();
}

void Printer::message(std::string_view subject, std::string_view what)
{
    std::cerr << "velarc: " << shown_path(subject) << ": " << what << '\n';
}

void Printer::output(std::string_view text)
{
    std::cout << text;
}

bool Printer::progress(const Progress& where)
{
    if (!line_allowed_)
        return true;
    const Clock::time_point now = Clock::now();
    if (where.ended) {
        clear();
        counting_ = false;
        return true;
    }
    // The first call of a copy starts its clock. Resetting shown_ leaves the first line to wait
    // for first_showing alone.
    if (!counting_) {
        counting_ = true;
        start_ = now;
        shown_ = {};
    }
    if (now - start_ >= first_showing && now - shown_ >= between_showings)
        show(where, now);
    return true;
}

void Printer::show(const Progress& where, Clock::time_point now)
{
    // At least 1, since progress waits for first_showing, so the rate never divides by zero. 3 MiB
    // done in 2 seconds gives "1.5 MiB/s".
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = amount(static_cast<double>(where.done)) + " of " +
                       amount(static_cast<double>(where.total)) + ", " +
                       amount(static_cast<double>(where.done) / seconds) + "/s, " + shown_name(where.entry);
    line.resize(std::min(line.size(), widest_line));
    const std::size_t width = line.size();
    // Blanks over what is left of a longer line before.
    line.append(shown_width_ > width ? shown_width_ - width : 0, ' ');
    std::cerr << '\r' << line << std::flush;
    // The width without the padding: a line of 64 after one of 70 is sent with 6 blanks, but only
    // 64 columns need covering next time.
    shown_width_ = width;
    shown_ = now;
}

void Printer::clear()
{
    // With no line showing nothing is written, so a second call is harmless.
    if (shown_width_ != 0)
        std::cerr << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
    shown_width_ = 0;
}

int run_printed(std::string_view subject, bool quiet, const std::function<Outcome(Events& events)>& work)
{
    // The Printer outlives the guarded work, and its destructor clears the line after the exit
    // code is worked out.
    Printer printer(quiet);
    return exit_code(guarded(printer, subject, [&] { return work(printer); }));
}
