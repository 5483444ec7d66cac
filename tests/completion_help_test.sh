#!/usr/bin/env bash
# Holds velarc's bash completion against velarc's own help, so that neither
# drifts from the other: the commands it offers against those of
# `velarc --help`, mod's against `velarc mod --help`, and for each command the
# options it offers, those of them that it takes a value after, and the number
# of operands it completes against those that `velarc CMD --help` lists.
# --help's short form -h is left out: the completion offers --help alone.
# mod's options are those of all its commands (the completion offers them
# all after any of mod's commands), and each mod command's operands are the
# first of those the completion has for mod after the command's own name.
#
#   completion_help_test.sh COMPLETION_FILE VELARC
set -euo pipefail
completion=$(realpath "$1")
velarc=$2
failed=0

# The words, one a line and sorted, that the completion offers for the
# command line given, its last word the one completed.
offered() {
    LC_ALL=C bash --norc --noprofile -c '
        . "$1" || exit 1
        read -ra COMP_WORDS <<<"$2"
        [[ $2 != *" " ]] || COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        _velarc velarc "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' completion "$completion" "$1" | sort -u
}

# What the completion's table sets for command $1: the options that take a
# value, one a line and sorted, then after a line "--" the operands' kinds.
completion_table() {
    bash --norc --noprofile -c '
        . "$1" || exit 1
        _velarc_command "$2" || exit 1
        printf "%s\n" $folder_options $file_options $name_options | sed "/^$/d" | sort -u
        echo --
        printf "%s\n" $operands' completion "$completion" "$1"
}

# The entries of section $1 ("Options", "Positionals" or "Subcommands") of the
# help on standard input, each without its description: the entry ends at
# two blanks in a row.
help_section() {
    awk -v section="$1:" '
        /^[^ ]/ { inside = ($0 == section); next }
        inside && /^  [^ ]/ { entry = substr($0, 3); sub(/  .*/, "", entry); print entry }'
}

# The options that a help lists, one a line and sorted; with "values", only
# those that take a value.
help_options() {
    help_section Options | awk -v values="${1:-}" '{
        takes_value = NF > 1 && $2 != "Needs:" && $2 != "Excludes:" && $2 != "REQUIRED"
        if (values != "" && !takes_value) next
        n = split($1, names, ",")
        for (k = 1; k <= n; k++) if (names[k] != "-h") print names[k]
    }' | sort -u
}

# The operands that a help lists in order: "one" for each single one, "many"
# for one that takes any number.
help_operands() {
    help_section Positionals | awk '{ print ($2 == "..." ? "many" : "one") }'
}

expect_same() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: the completion has [$(paste -sd ' ' <<<"$2")], velarc's help [$(paste -sd ' ' <<<"$3")]"
        failed=1
    fi
}

# Whether the completion's operand kinds ($2, one a line) fit the help's
# operands ($3): one kind per operand, a kind ending in "+" exactly for the
# last operand when it takes many; with $4 "prefix", the help's operands may
# stop before the kinds do.
expect_operands() {
    local kinds operands k
    mapfile -t kinds <<<"$2"
    mapfile -t operands < <(sed '/^$/d' <<<"$3")
    if [ ${#operands[@]} -gt ${#kinds[@]} ] || { [ "${4:-}" != prefix ] && [ ${#operands[@]} -ne ${#kinds[@]} ]; }; then
        echo "FAIL: $1: the completion knows ${#kinds[@]}, velarc's help lists ${#operands[@]}"
        failed=1
        return
    fi
    for ((k = 0; k < ${#operands[@]}; k++)); do
        if [ "${operands[k]}" != "$([[ ${kinds[k]} == *+ ]] && echo many || echo one)" ]; then
            echo "FAIL: $1: operand $((k + 1)) is ${operands[k]} in velarc's help, \"${kinds[k]}\" in the completion"
            failed=1
        fi
    done
}

commands=$(offered "velarc ")
expect_same "velarc's commands" "$commands" "$("$velarc" --help | help_section Subcommands | sort)"

for command in $commands; do
    help=$("$velarc" "$command" --help)
    table=$(completion_table "$command")
    value_options=$(sed '/^--$/,$d' <<<"$table")
    operand_kinds=$(sed '0,/^--$/d' <<<"$table")
    subcommands=$(help_section Subcommands <<<"$help" | sort)
    if [ -z "$subcommands" ]; then
        expect_same "$command's options" "$(offered "velarc $command -")" "$(help_options <<<"$help")"
        expect_same "$command's options that take a value" "$value_options" "$(help_options values <<<"$help")"
        expect_operands "$command's operands" "$operand_kinds" "$(help_operands <<<"$help")"
        continue
    fi
    # A command of commands: the first operand is one of them.
    expect_same "$command's commands" "$(offered "velarc $command ")" "$subcommands"
    all_options="" all_value_options=""
    for subcommand in $subcommands; do
        sub_help=$("$velarc" "$command" "$subcommand" --help)
        all_options+=$'\n'$(help_options <<<"$sub_help")
        all_value_options+=$'\n'$(help_options values <<<"$sub_help")
        expect_operands "$command $subcommand's operands" "$(sed 1d <<<"$operand_kinds")" \
            "$(help_operands <<<"$sub_help")" prefix
    done
    expect_same "$command's options" "$(offered "velarc $command ${subcommands%%$'\n'*} -")" \
        "$(sed '/^$/d' <<<"$all_options" | sort -u)"
    expect_same "$command's options that take a value" "$value_options" \
        "$(sed '/^$/d' <<<"$all_value_options" | sort -u)"
done
exit $failed
