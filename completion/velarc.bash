# Bash completion for velarc: its commands, each command's options, any file
# for an ARCHIVE operand (archives and their backups, *.arc and *.arc.*,
# first), folders for -C and a DIR operand, files and folders for a FILE or MOD
# operand, --from, --changes-to and -o, and mod's own commands.
#
# A new command goes into _velarc_commands and gets its case in _velarc_command;
# tests/completion_help_test.sh holds both against velarc's help.

_velarc_commands="list check extract replace create add remove rename update diff overlay mod"

# Sets what a command takes: its options, those of them followed by a value
# (a folder, a file, or a name without completion), and the kind of each
# operand in order (archive, file, folder, or none for an operand without
# completion); a kind ending in "+" stands for all the operands from there on.
# Fails for a word that is no command.
_velarc_command() {
    options="--help" folder_options="" file_options="" name_options="" operands="archive"
    case $1 in
    list) options+=" --json --pretty --names" ;;
    check) options+=" --json --pretty" ;;
    extract)
        options+=" -C -O -k --keep-old-files --quiet --jobs"
        folder_options="-C"
        name_options="--jobs"
        operands="archive none+"
        ;;
    replace)
        options+=" --backup --force --quiet"
        operands="archive none file"
        ;;
    create)
        options+=" -C --from --backup --force --quiet --jobs"
        folder_options="-C" file_options="--from" name_options="--jobs"
        operands="archive file+"
        ;;
    add)
        options+=" --as --backup --force --quiet --jobs"
        name_options="--as --jobs"
        operands="archive file+"
        ;;
    remove)
        options+=" --backup --force --quiet"
        operands="archive none+"
        ;;
    rename)
        options+=" --backup --force --quiet"
        operands="archive none none"
        ;;
    update)
        options+=" --dry-run --backup --force --quiet --jobs"
        name_options="--jobs"
        operands="archive folder"
        ;;
    diff)
        options+=" --json --pretty --quiet --changes-to"
        file_options="--changes-to"
        operands="archive archive"
        ;;
    overlay)
        options+=" -o --json --pretty --strict --force --quiet --jobs"
        file_options="-o" name_options="--jobs"
        operands="archive file+"
        ;;
    mod)
        # The options of all of mod's commands: each takes those it knows.
        options+=" --dry-run --json --pretty --strict --entries --name --replace --force --undo --quiet --jobs"
        name_options="--name --jobs"
        operands="mod archive file+"
        ;;
    *) return 1 ;;
    esac
}

# The kind of value that option $1 takes, if it takes one.
_velarc_value_kind() {
    if [[ " $folder_options " == *" $1 "* ]]; then
        echo folder
    elif [[ " $file_options " == *" $1 "* ]]; then
        echo file
    elif [[ " $name_options " == *" $1 "* ]]; then
        echo none
    fi
}

# Offers the names of the kind given that begin with the word being completed.
_velarc_names() {
    case $1 in
    archive)
        # Any file may be an archive, but those named so come first, in the
        # order offered (bash would sort them in with the rest).
        local name archives=() others=()
        while IFS= read -r name; do
            if [[ ! -d $name && ${name,,} =~ \.arc(\..*)?$ ]]; then
                archives+=("$name")
            else
                others+=("$name")
            fi
        done < <(compgen -f -- "$cur" | sort)
        COMPREPLY=("${archives[@]}" "${others[@]}")
        compopt -o nosort 2>/dev/null || true
        ;;
    file) mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    mod)
        mapfile -t COMPREPLY < <(compgen -W "install uninstall order list restore rebase repair verify" -- "$cur")
        return 0
        ;;
    folder) mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    *) return 0 ;;
    esac
    # Slashes after folders, and quoting; possible only while bash completes.
    compopt -o filenames 2>/dev/null || true
}

_velarc() {
    local cur=${COMP_WORDS[COMP_CWORD]} command="" operand=0 operands_only=false i word value_kind=""
    local options folder_options file_options name_options operands kinds kind
    COMPREPLY=()
    # The command is the first word that is no option; then count the operands
    # before the word being completed, passing over the options' values.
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
            value_kind=$(_velarc_value_kind "$word")
            [ -z "$value_kind" ] || i=$((i + 1))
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
        _velarc_names "$value_kind" # the word after an option that takes a value
    elif ! $operands_only && [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    else
        read -ra kinds <<<"$operands"
        kind=${kinds[operand]:-}
        if [ -z "$kind" ] && [[ ${kinds[-1]} == *+ ]]; then
            kind=${kinds[-1]}
        fi
        kind=${kind%+}
        _velarc_names "${kind:-none}"
    fi
}
complete -F _velarc velarc
