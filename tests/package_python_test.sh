#!/usr/bin/env bash
# Checks the Python module as each package that scripts/package made ships it.
#
#   package_python_test.sh deb|win64 DIST VERSION MODULE
#
# MODULE is the source tree's python/velarc, whose modules each package must
# hold, and nothing compiled from them. deb: python3-velarc, for every
# architecture, in the section python, depends on libvelarc1 of this version
# or later and on python3; unpacked with libvelarc1 into a scratch root, the
# system's python3 imports the module from there, which loads the library by
# its SONAME, and makes and reads an archive. win64: the x86-64 zip holds the
# module in python/velarc with the x86-64 velarc.dll inside it (skipped, 77,
# without the compiler, without which scripts/package makes no zip).
set -euo pipefail
kind=$1 dist=$2 version=$3 module=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
present() {
    [ -f "$1" ] || fail "$1: no such package; run scripts/package first"
}
sources=$(cd "$module" && find . -type f ! -path '*/__pycache__/*' | sed 's|^\./||' | sort | paste -sd ' ')
# held FOLDER: the files under FOLDER, by their paths from there.
held() {
    (cd "$1" && find . -type f | sed 's|^\./||' | sort | paste -sd ' ')
}

case $kind in
deb)
    package=$dist/python3-velarc_${version}_all.deb
    present "$package"
    library=$(echo "$dist/libvelarc1_${version}_"*.deb)
    present "$library"
    for field in "Architecture:all" "Section:python" "Depends:libvelarc1 (>= $version), python3:any (>= 3.8)"; do
        [ "$(dpkg-deb --field "$package" "${field%%:*}")" = "${field#*:}" ] ||
            fail "python3-velarc's ${field%%:*}: $(dpkg-deb --field "$package" "${field%%:*}")"
    done
    root=$work/root
    dpkg -x "$package" "$root"
    dpkg -x "$library" "$root"
    installed=$root/usr/lib/python3/dist-packages/velarc
    [ "$(held "$installed")" = "$sources" ] || fail "python3-velarc holds $(held "$installed")"
    [ -f "$root/usr/share/doc/python3-velarc/copyright" ] || fail "python3-velarc has no copyright file"
    libdir=$(cd "$root" && dirname "$(find . -name libvelarc.so.1)" | sed 's|^\.||')
    output=$(cd "$work" && env -u VELARC_LIBRARY PYTHONPATH="$root/usr/lib/python3/dist-packages" \
        LD_LIBRARY_PATH="$root$libdir" /usr/bin/python3 -c '
import velarc
assert velarc.__file__.startswith("'"$installed"'/"), velarc.__file__
with velarc.open("made.arc", "x") as arc:
    arc.write("level1.cfg", b"lives=3\n")
with velarc.open("made.arc") as arc:
    assert arc.read("LEVEL1.CFG") == b"lives=3\n"
print(velarc.__version__)' 2>&1) || fail "the module of python3-velarc: $output"
    [ "$output" = "$version" ] || fail "the module of python3-velarc loaded version $output"
    echo "deb: python3-velarc holds the module, depends on libvelarc1 and python3, and makes and reads an archive"
    ;;
win64)
    package=$dist/libvelarc-$version-win64.zip
    if ! command -v x86_64-w64-mingw32-gcc-win32 >/dev/null; then
        echo "skipped: no x86_64-w64-mingw32-gcc-win32 to make $package (scripts/setup installs it)"
        exit 77
    fi
    present "$package"
    unzip -q "$package" -d "$work/root"
    shipped=$(echo "$work/root"/*/python/velarc)
    [ "$(held "$shipped")" = "$(tr ' ' '\n' <<<"$sources velarc.dll" | sort | paste -sd ' ')" ] ||
        fail "$package's python/velarc holds $(held "$shipped")"
    objdump -f "$shipped/velarc.dll" | grep 'file format pei-x86-64' >/dev/null ||
        fail "python/velarc/velarc.dll is not x86-64"
    # The library itself (strip stamps each copy with its own time).
    objdump -p "$shipped/velarc.dll" | grep -w velarc_version >/dev/null ||
        fail "python/velarc/velarc.dll exports no velarc_version"
    echo "win64: $package holds the module in python/velarc with the x86-64 velarc.dll inside it"
    ;;
esac
