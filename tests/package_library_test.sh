#!/usr/bin/env bash
# Checks the library as each package that scripts/package made installs it,
# and builds against it as a developer does: the README's commands that build
# a C program with the flags of `pkg-config --cflags --libs velarc` run, and
# the program prints velarc_version().
#
#   package_library_test.sh deb|tar|win32|win64 DIST VERSION README
#
# deb: libvelarc1 holds the library and its SONAME link, runs ldconfig by its
# trigger and tells dpkg-shlibdeps through its shlibs file that a program
# linked with it needs libvelarc1 of this version or later; libvelarc-dev
# holds the header, the development link and velarc.pc, and depends on this
# very libvelarc1; bindle needs neither (its velarc links the library's code
# in). The two are unpacked into a scratch root with dpkg -x, which pkg-config
# takes as its system root. tar: the same files, for /usr/local, the library
# needing the C library alone. win32, win64: velarc.dll of the architecture,
# its import library and header, through which the matching mingw-w64
# compiler links the program (skipped, 77, without that compiler, without
# which scripts/package makes no zip), compiling the README's C program.
set -euo pipefail
kind=$1 dist=$2 version=$3 readme=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
# present FILE...: fails unless each package is there.
present() {
    local file
    for file in "$@"; do
        [ -f "$file" ] || fail "$file: no such package; run scripts/package first"
    done
}
# The README's code block after the paragraph that begins so: it writes
# version.c, builds it and runs it.
commands=$(awk '
    index($0, "A program builds against the library with the flags") == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside' "$readme")
[ -n "$commands" ] || fail "$readme shows no program built against the library"
mkdir "$work/build"

# linked_and_ran ROOT LIBDIR: runs the README's commands with pkg-config
# reading the velarc.pc of ROOT/LIBDIR/pkgconfig alone, as if ROOT were the
# system's root, and the program finding the library there.
linked_and_ran() {
    local root=$1 libdir=$2 output
    export PKG_CONFIG_LIBDIR=$root$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
    [ "$(pkg-config --modversion velarc)" = "$version" ] || fail "velarc.pc: not version $version"
    output=$(cd "$work/build" && LD_LIBRARY_PATH=$root$libdir bash -euo pipefail -c "$commands" 2>&1) ||
        fail "the README's commands exited with $?: $output"
    [ "$output" = "velarc $version" ] || fail "the program built against $root$libdir printed: $output"
}

# Checks the library's files in ROOT/LIBDIR and ROOT/INCLUDEDIR: the SONAME
# link to a library of that SONAME, the development link to it, the header
# and velarc.pc with the prefix PREFIX.
installed_files() {
    local root=$1 libdir=$2 includedir=$3 prefix=$4
    [ -L "$root$libdir/libvelarc.so.1" ] || fail "$libdir/libvelarc.so.1: not a link"
    objdump -p "$root$libdir/libvelarc.so.1" | grep -x ' *SONAME *libvelarc.so.1' >/dev/null ||
        fail "$libdir/libvelarc.so.1: the library's SONAME is not libvelarc.so.1"
    [ "$(readlink "$root$libdir/libvelarc.so")" = libvelarc.so.1 ] ||
        fail "$libdir/libvelarc.so: not a link to libvelarc.so.1"
    [ -f "$root$includedir/velarc.h" ] || fail "no $includedir/velarc.h"
    grep -qx "prefix=$prefix" "$root$libdir/pkgconfig/velarc.pc" || fail "velarc.pc: not the prefix $prefix"
}

case $kind in
deb)
    library=$(echo "$dist/libvelarc1_${version}_"*.deb)
    development=$(echo "$dist/libvelarc-dev_${version}_"*.deb)
    tools=$(echo "$dist/bindle_${version}_"*.deb)
    present "$library" "$development" "$tools"
    [ "$(dpkg-deb --field "$development" Depends)" = "libvelarc1 (= $version)" ] ||
        fail "libvelarc-dev depends on $(dpkg-deb --field "$development" Depends)"
    [[ "$(dpkg-deb --field "$tools" Depends)" != *libvelarc* ]] || fail "bindle depends on the library"
    [ "$(dpkg-deb --field "$library" Section)" = libs ] || fail "libvelarc1 is not in the section libs"
    [ "$(dpkg-deb --field "$development" Section)" = libdevel ] || fail "libvelarc-dev is not in the section libdevel"

    dpkg-deb --raw-extract "$library" "$work/libvelarc1"
    [ "$(cat "$work/libvelarc1/DEBIAN/shlibs")" = "libvelarc 1 libvelarc1 (>= $version)" ] ||
        fail "libvelarc1's shlibs file: $(cat "$work/libvelarc1/DEBIAN/shlibs")"
    [ "$(cat "$work/libvelarc1/DEBIAN/triggers")" = "activate-noawait ldconfig" ] ||
        fail "libvelarc1 runs ldconfig by no trigger"
    for script in postinst postrm; do
        [ ! -e "$work/libvelarc1/DEBIAN/$script" ] || fail "libvelarc1 has a $script"
    done
    # Which package holds what, as Debian splits a library.
    held() {
        dpkg-deb --fsys-tarfile "$1" | tar -t | grep -E '/(libvelarc\.so[.0-9]*|velarc\.(h|pc))$' |
            sed 's|.*/||' | sort | paste -sd ' '
    }
    [ "$(held "$library")" = "libvelarc.so.1 libvelarc.so.$version" ] || fail "libvelarc1 holds $(held "$library")"
    [ "$(held "$development")" = "libvelarc.so velarc.h velarc.pc" ] || fail "libvelarc-dev holds $(held "$development")"

    root=$work/root
    dpkg -x "$library" "$root"
    dpkg -x "$development" "$root"
    libdir=$(cd "$root" && dirname "$(find . -name libvelarc.so.1)" | sed 's|^\.||')
    installed_files "$root" "$libdir" /usr/include /usr
    linked_and_ran "$root" "$libdir"

    # A package of that program gets its dependency on libvelarc1 from
    # dpkg-shlibdeps, which reads the shlibs file of the package beside it.
    mkdir -p "$work/source/debian"
    printf 'Source: velarc-user\n\nPackage: velarc-user\nArchitecture: any\n' >"$work/source/debian/control"
    depends=$(cd "$work/source" && dpkg-shlibdeps -O -S"$work/libvelarc1" -l"$root$libdir" "$work/build/version" 2>&1) ||
        fail "dpkg-shlibdeps: $depends"
    grep -q "libvelarc1 (>= $version)" <<<"$depends" || fail "dpkg-shlibdeps gives no libvelarc1: $depends"
    echo "deb: libvelarc1 and libvelarc-dev hold the library as Debian splits it, and a program built and packaged against them runs and depends on libvelarc1"
    ;;
tar)
    package=$(echo "$dist/bindle-$version-Linux-"*.tar.gz)
    present "$package"
    root=$work/root
    mkdir -p "$root/usr/local"
    tar -xzf "$package" -C "$root/usr/local" --strip-components=1
    installed_files "$root" /usr/local/lib /usr/local/include /usr/local
    needed=$(objdump -p "$root/usr/local/lib/libvelarc.so.1" | sed -n 's/^ *NEEDED *//p' | sort | paste -sd ' ')
    [ "$needed" = "ld-linux-x86-64.so.2 libc.so.6" ] || fail "the library needs $needed"
    linked_and_ran "$root" /usr/local/lib
    echo "tar: $package holds the library, its links, header and velarc.pc for /usr/local; a program built against it runs"
    ;;
win32 | win64)
    case $kind in
    win32) package=$dist/bindle-$version-win32.zip compiler=i686-w64-mingw32-gcc-win32 format=pei-i386 ;;
    win64) package=$dist/libvelarc-$version-win64.zip compiler=x86_64-w64-mingw32-gcc-win32 format=pei-x86-64 ;;
    esac
    # scripts/package makes the zip only where the compiler is.
    if ! command -v "$compiler" >/dev/null; then
        echo "skipped: no $compiler to make $package and link against it (scripts/setup installs it)"
        exit 77
    fi
    present "$package"
    unzip -q "$package" -d "$work/root"
    folder=$(echo "$work/root"/*)
    if [ "$kind" = win64 ]; then
        # Beside the Python module's folder (package_python_test.sh checks it).
        contents=$(cd "$folder" && find . -maxdepth 1 -type f | sed 's|^\./||' | sort | paste -sd ' ')
        [ "$contents" = "LICENSE.txt README.md libvelarc.dll.a velarc.dll velarc.h" ] || fail "$package holds $contents"
    fi
    objdump -f "$folder/velarc.dll" | grep "file format $format" >/dev/null || fail "velarc.dll is not $format"
    sed -n "/^cat >version.c <<'END'$/,/^END$/p" <<<"$commands" | sed '1d;$d' >"$work/version.c"
    "$compiler" -Wall -Werror -o "$work/version.exe" "$work/version.c" -I"$folder" -L"$folder" -lvelarc ||
        fail "version.c does not link with the import library of $package"
    objdump -p "$work/version.exe" | grep 'DLL Name: velarc.dll' >/dev/null || fail "the program does not import velarc.dll"
    echo "$kind: $package holds velarc.dll ($format), its import library and header, and a program links against them"
    ;;
esac
