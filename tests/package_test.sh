#!/usr/bin/env bash
# Installs a package that scripts/package made and runs the installed tools as
# a user would: packs the sample files that the .deb and the .tar.gz install
# (the .zip holds none: those of SAMPLES), unpacks the archive into a new folder,
# compares every file and the output byte for byte, checks the archive with
# velarc, renders each manual page with man, and completes velarc's command
# lines in bash; of the .zip, it checks the texts beside the programs.
#
#   package_test.sh deb|tar|zip DIST VERSION SAMPLES
#
# The .deb is unpacked into a scratch root with dpkg -x, the .tar.gz with tar;
# the .zip is unpacked and its programs run by the command in TOOL_LAUNCHER
# (wine).
set -euo pipefail
kind=$1 dist=$2 version=$3 samples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

case $kind in
deb) package=$(echo "$dist/bindle_${version}_"*.deb) ;;
tar) package=$(echo "$dist/bindle-$version-Linux-"*.tar.gz) ;;
zip) package=$dist/bindle-$version-win32.zip ;;
esac
[ -f "$package" ] || fail "$package: no such package; run scripts/package first"

launcher=()
suffix=
line_end=$'\n'
case $kind in
deb)
    [ "$(dpkg-deb --field "$package" Version)" = "$version" ] || fail "$package: not version $version"
    dpkg -x "$package" "$work/root"
    bin=$work/root/usr/bin
    manuals=$work/root/usr/share/man/man1
    completion=$work/root/usr/share/bash-completion/completions/velarc
    installed_samples=$work/root/usr/share/bindle/samples
    ;;
tar)
    # Every entry root's, folders and programs 0755 and the rest 0644; the
    # library's links name a file beside them.
    odd=$(tar -tvzf "$package" --numeric-owner | awk '$2 != "0/0" ||
        $1 ~ /^l/ && ($7 != "->" || $8 ~ /\//) ||
        $1 !~ /^l/ && $1 != ($6 ~ /\/$/ ? "drwxr-xr-x" : $6 ~ /\/bin\/[^\/]+$/ ? "-rwxr-xr-x" : "-rw-r--r--")') ||
        fail "tar -tvzf $package failed"
    [ -z "$odd" ] || fail "$package: entries not root's, or of other modes: $odd"
    mkdir "$work/root"
    tar -xzf "$package" -C "$work/root" --strip-components=1
    bin=$work/root/bin
    manuals=$work/root/share/man/man1
    completion=$work/root/share/bash-completion/completions/velarc
    installed_samples=$work/root/share/bindle/samples
    ;;
zip)
    unzip -q "$package" -d "$work/root"
    bin=$work/root/bindle-$version-win32
    installed_samples=$samples
    suffix=.exe
    line_end=$'\r\n'
    read -ra launcher <<<"${TOOL_LAUNCHER:-}"
    # The programs, velarc.dll with its import library and header, the short
    # guide as README.txt, the whole README and the licence; the texts with
    # CR LF line ends, the guide in bytes that every Notepad shows (ASCII or
    # code page 1252).
    contents=$(cd "$work/root" && find . -type f | sed "s|^\./bindle-$version-win32/||" | sort | paste -sd ' ')
    [ "$contents" = "LICENSE.txt README.md README.txt bindle.exe libvelarc.dll.a unbindle.exe velarc.dll velarc.exe velarc.h" ] ||
        fail "$package holds $contents"
    for text in README.txt README.md LICENSE.txt; do
        ! grep -q -v $'\r$' "$bin/$text" && tail -c 2 "$bin/$text" | cmp -s - <(printf '\r\n') ||
            fail "$text: a line end other than CR LF"
    done
    iconv -f CP1252 -t UTF-8 "$bin/README.txt" >/dev/null || fail "README.txt: bytes outside code page 1252"
    source_dir=$(dirname "$0")/..
    cmp <(sed 's/$/\r/' "$source_dir/README.md") "$bin/README.md" || fail "README.md is not the whole README"
    grep -q "bindle can pack only files whose names the code page holds" "$bin/README.txt" ||
        fail "README.txt does not tell which names bindle packs"
    ;;
esac
run() {
    local program=$1
    shift
    "${launcher[@]}" "$bin/$program$suffix" "$@"
}

diff -r "$samples" "$installed_samples" || fail "the sample files installed differ from $samples"
cp -r "$installed_samples" "$work/packed"
(cd "$work/packed" && printf '*.*\r\n' | run bindle >"$work/pack.out") || fail "bindle exited with $?"
printf 'ARC packer for Velmoran      TIQ\r\nEnter shablon :%s' \
    $'100 empty.dat\r\n100 level1.cfg\r\n127 readme.txt\r\n162 tiles.dat\r\n' >"$work/pack.expected"
cmp "$work/pack.out" "$work/pack.expected" || fail "bindle's output: $(cat -A "$work/pack.out")"

mkdir "$work/unpacked"
(cd "$work/unpacked" && run unbindle ../packed/archive.arc >"$work/unpack.out") || fail "unbindle exited with $?"
printf 'ARC unpacker for Velmoran      TIQ\r\n100 empty.dat\0\0\0\0\0\0\0\r\n100 level1.cfg\0\0\0\0\0\0\r\n127 readme.txt\0\0\0\0\0\0\r\n162 tiles.dat\0\0\0\0\0\0\0\r\n' \
    >"$work/unpack.expected"
cmp "$work/unpack.out" "$work/unpack.expected" || fail "unbindle's output: $(cat -A "$work/unpack.out")"
diff -r "$samples" "$work/unpacked" || fail "the unpacked files differ from $samples"

check=$(cd "$work/packed" && run velarc check archive.arc) || fail "velarc check exited with $?"
[ "$check" = "ok: 4 entries, 3162 bytes${line_end%$'\n'}" ] || fail "velarc check: $check"
run velarc --version | grep -q "$version" || fail "velarc --version shows no $version"

if [ "$kind" != zip ]; then
    pages=("$manuals"/*)
    [ ${#pages[@]} -eq "$(ls "$bin" | wc -l)" ] || fail "not one manual page per program: ${pages[*]}"
    for page in "${pages[@]}"; do
        MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/page.err" || fail "man -l $page exited with $?"
        [ ! -s "$work/page.err" ] || fail "man -l $page: $(cat "$work/page.err")"
        name=$(basename "${page%.gz}" .1)
        grep -q "^NAME" "$work/page.txt" && grep -q "^ *$name " "$work/page.txt" ||
            fail "man -l $page shows no NAME section for $name"
        tail -n 1 "$work/page.txt" | grep -q "bindle $version" || fail "man -l $page shows no version $version"
    done
fi
if [ "$kind" != zip ]; then
    bash "$(dirname "$0")/completion_test.sh" "$completion" || fail "velarc's bash completion, as installed"
fi
echo "$kind: $package installed and ran"
