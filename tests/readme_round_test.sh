#!/usr/bin/env bash
# Runs the README's Linux modding round as a reader would: the `$` lines of
# the command blocks under "## A modding round", one after another in one
# shell, in an empty scratch folder, with the built tools first on PATH and
# SAMPLES for the sample files that the .deb installs, which the round packs
# first. Each command's output, its CR LF line ends shown as LF, must be the
# lines the README shows after it.
#
#   readme_round_test.sh README TOOLS SAMPLES
set -euo pipefail
readme=$1 tools=$(realpath "$2") samples=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PATH=$tools:$PATH

# The blocks of the section that begin with a `$` line; the others (the
# Windows round) are not for this shell.
awk '
    /^## / { section = ($0 == "## A modding round"); next }
    !section { next }
    /^```/ { block = !block; first = block; next }
    block && first { shown = /^\$ /; first = 0 }
    block && shown' "$readme" >"$work/blocks"

# One file per command with the output shown after it, and the script that
# runs them, each command's output into a file of its own.
count=0
while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then
        count=$((count + 1))
        command=${line#\$ }
        printf '%s\n' "$command" >"$work/command.$count"
        : >"$work/expected.$count"
        printf '{\n%s\n} >%q 2>&1 </dev/null || echo "exit status $?" >>%q\n' \
            "${command//\/usr\/share\/bindle\/samples/$samples}" "$work/actual.$count" "$work/actual.$count" \
            >>"$work/round.sh"
    else
        printf '%s\n' "$line" >>"$work/expected.$count"
    fi
done <"$work/blocks"
[ "$count" -gt 0 ] || {
    echo "FAIL: $readme shows no command of the modding round"
    exit 1
}

grep -qx 'cp -r /usr/share/bindle/samples game' "$work/command.1" || {
    echo "FAIL: $readme: the modding round does not begin with the sample files that the .deb installs"
    exit 1
}
mkdir "$work/round"
(cd "$work/round" && bash "$work/round.sh")

failed=0
for ((n = 1; n <= count; n++)); do
    if ! diff <(cat "$work/expected.$n") <(tr -d '\r' <"$work/actual.$n") >"$work/diff"; then
        echo "FAIL: \$ $(cat "$work/command.$n") (< the README, > the run):"
        cat "$work/diff"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "$count commands of the modding round gave the output the README shows"
exit $failed
