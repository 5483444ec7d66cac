#!/bin/bash
# The engine (src/engine/) and the format (src/archive/) never print, exit
# or look at the terminal: they tell their caller through Events and give an
# Outcome. Nor do they read standard input or open files through the C++
# streams, which miss names outside the Windows code page: the platform layer
# reads them. Fails naming each line that does otherwise.
# Usage: engine_silence_test.sh SOURCE_DIR
set -u
source_dir=$1
pattern='std::(cout|cerr|clog|wcout|wcerr|cin|wcin|exit|quick_exit|abort)\b|(^|[^[:alnum:]_.>:])(printf|puts|fputs|fprintf|putchar|perror|exit|_exit|_Exit|quick_exit|abort)[[:space:]]*\(|\b(stdin|stdout|stderr)\b|#[[:space:]]*include[[:space:]]*([<"]platform/terminal\.h[>"]|<fstream>)'
found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "$source_dir/src/engine" "$source_dir/src/archive")
if [ -n "$found" ]; then
    echo "printing, exiting, the terminal or the C++ file streams in the engine or the format:"
    echo "$found"
    exit 1
fi
