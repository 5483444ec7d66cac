#!/usr/bin/env bash
# Renders each manual page in man1/ of the manual path given as the first
# argument, with groff as man shows it and with mandoc, and compares the
# command lines of its EXAMPLES with the `$` lines of the README given as the
# second: a command that both show, blanks aside, must read the same in the
# page, so that it works when pasted. (mdoc joins a lone `.` or `,` to the
# word before.) Commands are compared one by one, split at `|`, `&&` and `;`;
# each page must share at least one with the README.
set -euo pipefail
manpath=$1 readme=$2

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
exit $status
