// Argument 1 of the process's command line, split as the game's Windows tools split it.
#pragma once

#include <string>
#include <string_view>

// Argument 1 of the process, from the arguments that main() received; empty
// when there is none.
std::string command_line_argument_1(int argc, char** argv);

// Argument 1 of a whole command-line text whose argument 0 is the program's
// name: blanks and control characters separate, double quotes group and are
// dropped, an empty pair of quotes never counts, a backslash is ordinary, and
// an argument holds at most 4,096 characters.
std::string split_argument_1(std::string_view command_line);
