#!/usr/bin/env bash
# Renders each manual page in man1/ of the manual path given as the first
# argument, with groff as man shows it and with mandoc, and compares the
# command lines of its EXAMPLES with the `$` lines of the README given as the
# second: a command that both show, blanks aside, must read the same in the
# page, so that it works when pasted. (mdoc joins a lone `.` or `,` to the
# word before.) Commands are compared one by one, split at `|`, `&&` and `;`;
# each page must share at least one with the README.
#
# Then runs each page's examples as a reader would, one after another in one
# shell, with the built tools of the folder TOOLS first on PATH, in a game
# folder that holds the README's sample archive, archive.arc of the files in
# SAMPLES (and, when the page names them, a copy of it as game.arc and a file
# my-level.cfg). A command shown with output must print just that; any other
# must succeed and write nothing to standard error. The stand-in for `vi`
# appends a line to the file it is given, as a reader's edit would; `less`
# shows its input as cat does.
#
#   examples.sh MANPATH README TOOLS SAMPLES
set -euo pipefail
manpath=$1 readme=$2 tools=$3 samples=$4

# The simple commands of `$` lines on standard input, one per line, trimmed.
commands() {
    sed -n 's/^ *\$ //p' | sed 's/ *\(&&\||\|;\) */\n/g' | sed 's/^ *//; s/ *$//' | grep -v '^$' || true
}

declare -A shown # the README's commands by their text without blanks
while IFS= read -r command; do
    shown[${command// /}]+="$command"$'\n'
done < <(commands <"$readme")

status=0
for page in "$manpath"/man1/*.1; do
    for renderer in "groff -mandoc -T utf8 -P -cbou" "mandoc -T utf8"; do
        common=0
        while IFS= read -r command; do
            known=${shown[${command// /}]:-}
            [ -n "$known" ] || continue
            common=$((common + 1))
            if ! grep -qxF -- "$command" <<<"$known"; then
                echo "$page ($renderer): \`$command\`, the README: \`${known%%$'\n'*}\`"
                status=1
            fi
        done < <($renderer "$page" | sed 's/.\x08//g' | sed -n '/^EXAMPLES/,/^[A-Z]/p' | commands)
        if [ $common -eq 0 ]; then
            echo "$page ($renderer): no example command that the README shows"
            status=1
        fi
    done
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/samples" "$work/stand-ins"
cp -r "$samples"/. "$work/samples"
(cd "$work/samples" && printf '*.*\r\n' | "$tools/bindle" >/dev/null)
# shellcheck disable=SC2016 # the stand-ins' own text
printf '#!/bin/sh\n[ -f "$1" ] && echo lives=9 >>"$1"\n' >"$work/stand-ins/vi"
printf '#!/bin/sh\nexec cat "$@"\n' >"$work/stand-ins/less"
chmod +x "$work/stand-ins/vi" "$work/stand-ins/less"

for page in "$manpath"/man1/*.1; do
    run=$work/$(basename "$page" .1)
    mkdir "$run" "$run/game"
    # Each `$` line of the examples, unwrapped, and the lines after it of its
    # indentation, which show its output.
    mandoc -T utf8 -O width=1000 "$page" | sed 's/.\x08//g' | sed -n '/^EXAMPLES/,/^[A-Z]/p' | awk -v run="$run" '
        /^ *\$ / {
            indent = match($0, /[^ ]/)
            count++
            sub(/^ *\$ /, "")
            print > (run "/command." count)
            printf "" > (run "/expected." count)
            next
        }
        indent && NF && match($0, /[^ ]/) == indent { print substr($0, indent) > (run "/expected." count); next }
        { indent = 0 }
        END { print count + 0 > (run "/count") }'
    count=$(cat "$run/count")
    cp "$work/samples/archive.arc" "$run/game/"
    if grep -q 'game\.arc' "$run"/command.*; then
        cp "$work/samples/archive.arc" "$run/game/game.arc"
    fi
    if grep -q 'my-level\.cfg' "$run"/command.*; then
        echo lives=3 >"$run/game/my-level.cfg"
    fi
    for ((n = 1; n <= count; n++)); do
        printf '{\n%s\n} >%q 2>%q </dev/null\necho $? >%q\n' "$(cat "$run/command.$n")" \
            "$run/stdout.$n" "$run/stderr.$n" "$run/status.$n" >>"$run/examples.sh"
    done
    (cd "$run/game" && PATH=$work/stand-ins:$tools:$PATH bash -o pipefail "$run/examples.sh")
    for ((n = 1; n <= count; n++)); do
        command=$(cat "$run/command.$n")
        if [ -s "$run/expected.$n" ]; then
            if ! diff "$run/expected.$n" <(cat "$run/stdout.$n" "$run/stderr.$n" | tr -d '\r') >"$run/diff"; then
                echo "$page: \`$command\` (< the page, > the run):"
                cat "$run/diff"
                status=1
            fi
        elif [ "$(cat "$run/status.$n")" != 0 ] || [ -s "$run/stderr.$n" ]; then
            echo "$page: \`$command\` exited with $(cat "$run/status.$n"): $(cat "$run/stderr.$n")"
            status=1
        fi
    done
done
exit $status
