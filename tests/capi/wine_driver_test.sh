#!/usr/bin/env bash
# Runs the Windows build's wine_driver, beside its velarc.dll as a program
# that ships the DLL has it, under Wine: on an archive that bindle packed of
# the sample files, then on a missing archive and a missing name, then with
# --wide on a copy whose name holds α, which Wine's ANSI code page (1252)
# lacks, and compares what it prints with what the library must find. The
# x86-64 build runs under the 64-bit Wine loader.
#
#   wine_driver_test.sh i686|x86_64 BUILD BINDLE SAMPLES VERSION LAUNCHER...
#
# BUILD is the Windows build folder (wine_driver.exe and velarc.dll);
# LAUNCHER runs the loader (setpriv's words). Exits 77 (skipped) where the
# loader is missing.
set -euo pipefail
architecture=$1 build=$2 bindle=$3 samples=$4 version=$5
shift 5
launcher=("$@")
fail() {
    echo "FAIL: $*"
    exit 1
}

case $architecture in
i686)
    loader=$(command -v wine) || {
        echo "skipped: no Wine (Debian's package wine)"
        exit 77
    }
    ;;
x86_64)
    # Debian's wine64 puts its loader outside PATH.
    loader=$(command -v wine64 || command -v /usr/lib/wine/wine64) || {
        echo "skipped: no 64-bit Wine (Debian's package wine64)"
        exit 77
    }
    ;;
esac
for file in wine_driver.exe velarc.dll; do
    [ -f "$build/$file" ] || fail "$build/$file: no such file; build the Windows build first"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/wine_driver.exe" "$build/velarc.dll" "$work/"
cp -r "$samples" "$work/game"
(cd "$work/game" && printf '*.*\r\n' | "$bindle" >/dev/null) || fail "bindle exited with $?"
cp "$work/game/archive.arc" "$work/game/gameα.arc"

# drive ARCHIVE NAME: the driver's output with its exit code last, its CR LF
# line ends as LF; what Wine or the driver wrote to standard error goes to
# the file errors.
drive() {
    local status=0
    (cd "$work/game" && "${launcher[@]}" "$loader" ../wine_driver.exe "$@") >"$work/out" 2>"$work/errors" ||
        status=$?
    tr -d '\r' <"$work/out"
    echo "exit $status"
}

expect() {
    local got
    got=$(drive "$1" "$2")
    [ "$got" = "$3" ] || fail "wine_driver $1 $2 ($architecture) printed:
$got
instead of:
$3
and to standard error:
$(cat "$work/errors")"
}

listing="4 entries
0 100 0 empty.dat
1 100 27 level1.cfg
2 127 35 readme.txt
3 162 3000 tiles.dat"
expect archive.arc level1.cfg "velarc $version
$listing
level1.cfg: 27 bytes: level=1
name=Velmoran Gate

check: VELARC_OK, 0 problems
exit 0"
expect missing.arc level1.cfg "velarc $version
velarc_open: VELARC_NOT_FOUND: missing.arc: no such file
exit 1"
expect archive.arc missing.txt "velarc $version
$listing
velarc_find: VELARC_NOT_FOUND: archive.arc: no entry named \"missing.txt\"
exit 1"
# The code page's argv has lost the α (Wine's best fit makes gamea.arc), so
# only the UTF-16 path finds the file.
expect --wide gameα.arc "velarc $version
velarc_open of the code page's argument: VELARC_NOT_FOUND
velarc_open_w:
$listing
velarc_open of velarc_path_from_wide's path:
$listing
exit 0"
echo "wine_driver ($architecture) listed, read and checked an archive, and opened one by its UTF-16 name, through velarc.dll under $loader"
