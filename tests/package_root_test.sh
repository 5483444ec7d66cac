#!/usr/bin/env bash
# Installs the .tar.gz with the README's command, as root under a umask of
# 077, over a folder laid out as /usr/local is, and checks that no folder
# already there changes its owner or mode, that the folders it makes are 0755
# and that every file installed is root's; then uninstalls it with the
# README's commands and checks that the folder is as it was. Last it runs the
# programs in an empty root (chroot into a folder holding only them and a few
# files): velarc --version, a pack, an unpack and a check.
#
#   package_root_test.sh DIST VERSION SAMPLES README
#
# As root, or through a sudo that asks no password; exits 77 (skipped)
# otherwise.
set -euo pipefail
dist=$1 version=$2 samples=$3 readme=$4
# chroot is in /usr/sbin, which is not on a normal user's PATH.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "skipped: needs root, or sudo without a password"
        exit 77
    fi
    as_root=(sudo -n)
fi
root() {
    "${as_root[@]}" "$@"
}
fail() {
    echo "FAIL: $*"
    exit 1
}

package=$(echo "$dist/bindle-$version-Linux-"*.tar.gz)
[ -f "$package" ] || fail "$package: no such package; run scripts/package first"
work=$(root mktemp -d)
# Open to all, as /usr/local is: the README's uninstall enters it without sudo.
root chmod 0755 "$work"
trap 'root rm -rf "$work"' EXIT

# The lines of the README's code block after the paragraph that begins with
# the text given, with the scratch folder for /usr/local and the package's
# path for its name, run as root here; fails when there is no such block.
readme_commands() {
    local commands
    commands=$(awk -v lead="$1" '
        index($0, lead) == 1 { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside' "$readme")
    [ -n "$commands" ] || return 1
    commands=${commands//sudo /${as_root[*]:+${as_root[*]} }}
    commands=${commands//\/usr\/local/$local}
    echo "${commands//dist\/bindle-$version-Linux-x86_64.tar.gz/$package}"
}

# The folders as Debian has them in /usr/local, and one of another mode and
# group, as older systems have them, holding another program's file.
local=$work/local
root mkdir -p "$local"/{bin,etc,games,include,lib,sbin,share/man,src} "$local/share/doc/other"
root ln -s share/man "$local/man"
root touch "$local/share/doc/other/README"
root chgrp 50 "$local/share/doc"
root chmod 2775 "$local/share/doc"
tree() {
    root find "$local" -printf '%P %y %m %u:%g\n' | sort
}
before=$(tree)
install=$(readme_commands "Any x86-64 Linux, from the tar.gz") || fail "$readme shows no install of the tar.gz"
(umask 077 && bash -euo pipefail -c "$install") || fail "the README's install exited with $?: $install"
changed=$(comm -23 <(echo "$before") <(tree))
[ -z "$changed" ] || fail "folders whose owner or mode the install changed, as they were: $changed"
made=$(comm -13 <(echo "$before") <(tree))
odd=$(awk '$2 == "d" && ($3 != 755 || $4 != "root:root")' <<<"$made")
[ -z "$odd" ] || fail "folders made that are not root's with mode 0755 under umask 077: $odd"
others=$(root find "$local" ! -user 0 -o -type f \( ! -group 0 -o -perm /022 \))
[ -z "$others" ] || fail "installed but not root's alone: $others"

# The empty root: the three programs, and the sample files that they came
# with, to pack, in a folder of their own.
empty=$work/empty
root mkdir -p "$empty/packed"
root cp "$local/bin/bindle" "$local/bin/unbindle" "$local/bin/velarc" "$empty/"
root cp "$local/share/bindle/samples"/* "$empty/packed/"
in_empty_root() {
    root chroot "$empty" "$@"
}
in_empty_root /velarc --version | grep -q "$version" || fail "velarc --version in an empty root"
printf 'packed/*.*\r\n' | in_empty_root /bindle >/dev/null || fail "bindle in an empty root exited with $?"
in_empty_root /unbindle archive.arc >/dev/null || fail "unbindle in an empty root exited with $?"
for file in "$samples"/*; do
    root cmp "$file" "$empty/$(basename "$file")" || fail "$(basename "$file") unpacked in an empty root differs"
done
check=$(in_empty_root /velarc check archive.arc) || fail "velarc check in an empty root exited with $?"
[ "$check" = "ok: 4 entries, 3162 bytes" ] || fail "velarc check in an empty root: $check"
uninstall=$(readme_commands "To uninstall, remove the files that it lists") ||
    fail "$readme shows no uninstall of the tar.gz"
bash -euo pipefail -c "$uninstall" || fail "the README's uninstall exited with $?: $uninstall"
left=$(diff <(echo "$before") <(tree)) || fail "after the README's uninstall (< before the install, > after):
$left"

echo "$package installed as root under umask 077, changing no folder and making its own 0755, uninstalled to the folders as they were, and its programs ran in an empty root"
