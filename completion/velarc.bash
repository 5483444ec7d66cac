# Bash completion for velarc: its commands, each command's options, archive
# files (and folders to reach them) for the ARCHIVE operand, folders for -C,
# and files for a FILE operand.
#
# A new command goes into _velarc_commands and gets its case in _velarc_command.

_velarc_commands="list check extract replace"

# Sets what a command takes: its options, those of them followed by a folder,
# and the kind of each operand in order (archive, file, or none for an operand
# without completion). Fails for a word that is no command.
_velarc_command() {
    options="--help" folder_options="" operands="archive"
    case $1 in
    list) options+=" --json" ;;
    check) ;;
    extract)
        options+=" -C -O"
        folder_options="-C"
        ;;
    replace) operands="archive none file" ;;
    *) return 1 ;;
    esac
}

# Offers the names of the kind given that begin with the word being completed.
_velarc_names() {
    case $1 in
    archive) mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[Aa][Rr][Cc]' -- "$cur") ;;
    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    folder) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    *) return 0 ;;
    esac
    # Slashes after folders, and quoting; possible only while bash completes.
    compopt -o filenames 2>/dev/null || true
}

_velarc() {
    local cur=${COMP_WORDS[COMP_CWORD]} command="" operand=0 operands_only=false i word
    local options folder_options operands kinds
    COMPREPLY=()
    # The command is the first word that is no option; then count the operands
    # before the word being completed.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [ -z "$command" ]; then
            if [[ $word != -* ]]; then
                command=$word
                _velarc_command "$command" || return 0
            fi
        elif ! $operands_only && [ "$word" = -- ]; then
            operands_only=true
        elif ! $operands_only && [[ $word == -* ]]; then
            [[ " $folder_options " != *" $word "* ]] || i=$((i + 1))
        else
            operand=$((operand + 1))
        fi
    done

    if [ -z "$command" ]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$_velarc_commands" -- "$cur")
        fi
    elif [ "$i" -gt "$COMP_CWORD" ]; then
        _velarc_names folder # the word after an option that takes a folder
    elif ! $operands_only && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        read -ra kinds <<<"$operands"
        _velarc_names "${kinds[operand]:-none}"
    fi
}
complete -F _velarc velarc
