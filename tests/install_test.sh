#!/usr/bin/env bash
# Installs the build with `cmake --install`, under a umask of 077, into a
# scratch folder laid out as Debian's /usr/local is (with one folder of another
# program's that holds a file), and checks that the folders it makes are 0755
# and that those already there keep their modes; then runs the README's
# uninstall, with the scratch folder for /usr/local, and checks that the
# folder is as it was before the install.
#
#   install_test.sh BUILD README
#
# Each part is installed on its own (--component), so that the build's own
# install_manifest.txt, which lists what the user installed, stays as it is;
# the library's parts last.
set -euo pipefail
build=$1 readme=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

local=$work/local
mkdir -p "$local"/{bin,etc,games,include,lib,sbin,share/man,src} "$local/share/doc/other"
ln -s share/man "$local/man"
echo other >"$local/share/doc/other/README"
chmod 2775 "$local/share/doc"
tree() {
    find "$local" -printf '%P %y %m\n' | sort
}
before=$(tree)

# The parts that `cmake --install` installs without --component.
manifest=$work/install_manifest.txt
for component in programs documents manuals samples; do
    (umask 077 && cmake --install "$build" --prefix "$local" --component $component >/dev/null)
    cat "$build/install_manifest_$component.txt" >>"$manifest" && echo >>"$manifest"
    rm "$build/install_manifest_$component.txt"
done
[ "$(grep -c . "$manifest")" -eq 13 ] || fail "not the 13 files installed: $(cat "$manifest")"
# The library, and what building against it needs.
for component in library development; do
    (umask 077 && cmake --install "$build" --prefix "$local" --component $component >/dev/null)
    library_files+=$(sed "s|^$local/||" "$build/install_manifest_$component.txt")$'\n'
    cat "$build/install_manifest_$component.txt" >>"$manifest" && echo >>"$manifest"
    rm "$build/install_manifest_$component.txt"
done
[ "$(grep . <<<"$library_files" | sort | paste -sd ' ')" = "include/velarc.h lib/libvelarc.so lib/libvelarc.so.1 lib/libvelarc.so.1.0.0 lib/pkgconfig/velarc.pc" ] ||
    fail "not the library's files installed: $library_files"
changed=$(comm -23 <(echo "$before") <(tree))
[ -z "$changed" ] || fail "folders whose mode the install changed, as they were: $changed"
odd=$(comm -13 <(echo "$before") <(tree) | awk '$2 == "d" && $3 != 755')
[ -z "$odd" ] || fail "folders made not 0755 under umask 077: $odd"

# The README's uninstall: the block after the paragraph that begins so.
uninstall=$(awk '
    index($0, "To uninstall what `cmake --install` installed") == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside' "$readme")
[ -n "$uninstall" ] || fail "$readme shows no uninstall of what cmake --install installed"
uninstall=${uninstall//sudo /}
uninstall=${uninstall//\/usr\/local/$local}
uninstall=${uninstall//build\/install_manifest.txt/$manifest}
bash -euo pipefail -c "$uninstall" || fail "the README's uninstall exited with $?: $uninstall"
left=$(diff <(echo "$before") <(tree)) || fail "after the README's uninstall (< before the install, > after):
$left"
echo "installed under umask 077 into a folder laid out as /usr/local, and uninstalled to the folder as it was"
