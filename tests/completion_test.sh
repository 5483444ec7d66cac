#!/usr/bin/env bash
# Loads velarc's bash completion (the file given, as installed or from the
# source tree) into a bash without start-up files and asks it for the
# completions of command lines, in a folder of archives, a backup of one,
# other files and a subfolder.
#
#   completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/sub"
touch "$work/game.arc" "$work/game.arc.bak" "$work/MODS.ARC" "$work/abc.dat" "$work/notes.txt"

# Each case: the command line, its last word the one completed, then after a
# tab the completions offered, sorted, or after "in order:" as they are offered
# (the archives before the other files).
cases='velarc 	add check create diff extract list mod overlay remove rename replace update
velarc -	--help --version
velarc ex	extract
velarc extract -	--help --jobs --keep-old-files --quiet -C -O -k
velarc extract --k	--keep-old-files
velarc extract --jobs 	
velarc list -	--help --json --names --pretty
velarc check -	--help --json --pretty
velarc check --json --p	--pretty
velarc replace -	--backup --force --help --quiet
velarc create -	--backup --force --from --help --jobs --quiet -C
velarc create --from 	MODS.ARC abc.dat game.arc game.arc.bak notes.txt sub
velarc create -C sub --from n	notes.txt
velarc create new.arc a.txt 	MODS.ARC abc.dat game.arc game.arc.bak notes.txt sub
velarc add --as x.cfg 	in order: MODS.ARC game.arc game.arc.bak abc.dat notes.txt sub
velarc add --as 	
velarc remove game.arc a.txt 	
velarc update -	--backup --dry-run --force --help --jobs --quiet
velarc update --jobs 4 game.arc 	sub
velarc add -	--as --backup --force --help --jobs --quiet
velarc update game.arc 	sub
velarc update --dry-run game.arc s	sub
velarc diff game.arc 	in order: MODS.ARC game.arc game.arc.bak abc.dat notes.txt sub
velarc diff g	in order: game.arc game.arc.bak
velarc diff game.arc.b	game.arc.bak
velarc list a	abc.dat
velarc diff -	--changes-to --help --json --pretty --quiet
velarc diff --changes-to n	notes.txt
velarc overlay -	--force --help --jobs --json --pretty --quiet --strict -o
velarc overlay -o n	notes.txt
velarc overlay out.arc 	MODS.ARC abc.dat game.arc game.arc.bak notes.txt sub
velarc mod 	install list order rebase repair restore uninstall verify
velarc mod re	rebase repair restore
velarc mod list --e	--entries
velarc mod install -	--dry-run --entries --force --help --jobs --json --name --pretty --quiet --replace --strict --undo
velarc mod install --name 	
velarc mod install g	in order: game.arc game.arc.bak
velarc mod install game.arc s	sub
velarc re	remove rename replace
velarc check 	in order: MODS.ARC game.arc game.arc.bak abc.dat notes.txt sub
velarc --help l	list
velarc extract -O g	in order: game.arc game.arc.bak
velarc extract -C 	sub
velarc extract -C sub 	in order: MODS.ARC game.arc game.arc.bak abc.dat notes.txt sub
velarc extract game.arc 	
velarc replace game.arc 	
velarc replace game.arc level1.cfg 	MODS.ARC abc.dat game.arc game.arc.bak notes.txt sub
velarc replace game.arc level1.cfg n	notes.txt
velarc check game.arc 	
velarc check --json --pretty 	in order: MODS.ARC game.arc game.arc.bak abc.dat notes.txt sub
velarc check -- -	
velarc frobnicate 	'

cd "$work"
failed=0
while IFS=$'\t' read -r line expected; do
    actual=$(LC_ALL=C bash --norc --noprofile -c '
        . "$1" || exit 1
        function=$(complete -p velarc | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        [ -n "$function" ] || { echo "no completion function for velarc"; exit 1; }
        read -ra COMP_WORDS <<<"$2"
        [[ $2 != *" " ]] || COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        "$function" velarc "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | paste -sd " "' completion "$completion" "$line")
    if [[ $expected == "in order: "* ]]; then
        actual="in order: $actual"
    else
        actual=$(tr ' ' '\n' <<<"$actual" | sort | paste -sd ' ')
    fi
    if [ "$actual" != "$expected" ]; then
        echo "FAIL: \`$line\`: offers \`$actual\`, expected \`$expected\`"
        failed=1
    fi
done <<<"$cases"
exit $failed
