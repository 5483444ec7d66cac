// The process's command line: argument 1, split as the game's Windows tools
// split it, and all of its arguments, each in the system's encoding of names
// (folder.h), for the programs that take several.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Argument 1 of the process, from the arguments that main() received; empty
// when there is none.
std::string command_line_argument_1(int argc, char** argv);

// Argument 1 of a whole command-line text whose argument 0 is the program's
// name: blanks and control characters separate, double quotes group and are
// dropped, an empty pair of quotes never counts, a backslash is ordinary, and
// an argument holds at most 4,096 characters.
std::string split_argument_1(std::string_view command_line);
// The same for the UTF-16 text that Windows keeps.
std::wstring split_argument_1(std::wstring_view command_line);

// Every argument of the process, argument 0 first, from the arguments that
// main() received: on Windows from the system's UTF-16 command line, split
// by its own rules, where a character that the code page lacks is carried
// so that the path holding it reaches its file (code_page_holds in
// name_text.h tells such a name); elsewhere as main() received them.
std::vector<std::string> command_line_arguments(int argc, char** argv);
