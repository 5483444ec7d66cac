#!/bin/bash
# The engine (src/engine/) and the format (src/archive/) never print, exit
# or look at the terminal: they tell their caller through Events and give an
# Outcome. Fails naming each line that does otherwise.
# Usage: engine_silence_test.sh SOURCE_DIR
set -u
source_dir=$1
pattern='std::(cout|cerr|clog|wcout|wcerr|exit|quick_exit|abort)\b|(^|[^[:alnum:]_.>:])(printf|puts|fputs|fprintf|putchar|perror|exit|_exit|_Exit|quick_exit|abort)[[:space:]]*\(|\b(stdout|stderr)\b|#[[:space:]]*include[[:space:]]*[<"]platform/terminal\.h[>"]'
found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "$source_dir/src/engine" "$source_dir/src/archive")
if [ -n "$found" ]; then
    echo "printing, exiting or the terminal in the engine or the format:"
    echo "$found"
    exit 1
fi
