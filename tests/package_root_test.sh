#!/usr/bin/env bash
# Installs the .tar.gz as the README says, as root over a folder laid out as
# /usr/local is, and checks that no folder already there changes its owner or
# mode and that every file installed is root's; then runs its programs in an
# empty root (chroot into a folder holding only them and a few files):
# velarc --version, a pack, an unpack and a check.
#
#   package_root_test.sh DIST VERSION SAMPLES
#
# As root, or through a sudo that asks no password; exits 77 (skipped)
# otherwise.
set -euo pipefail
dist=$1 version=$2 samples=$3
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
trap 'root rm -rf "$work"' EXIT

# The folders as Debian has them in /usr/local, and one of another mode and
# group, as older systems have them.
local=$work/local
root mkdir -p "$local/bin" "$local/share/man" "$local/share/doc"
root chgrp 50 "$local/share/doc"
root chmod 2775 "$local/share/doc"
folders() {
    root find "$local" -type d -printf '%P %m %u:%g\n' | sort
}
before=$(folders)
root tar -xzf "$package" -C "$local" --strip-components=1
changed=$(comm -23 <(echo "$before") <(folders))
[ -z "$changed" ] || fail "folders whose owner or mode the install changed, as they were: $changed"
# (A folder made in the setgid folder takes its group, as the system does it.)
others=$(root find "$local" ! -user 0 -o -type f \( ! -group 0 -o -perm /022 \))
[ -z "$others" ] || fail "installed but not root's alone: $others"

# The empty root: the three programs, and the files to pack in a folder of their own.
empty=$work/empty
root mkdir -p "$empty/packed"
root cp "$local/bin/bindle" "$local/bin/unbindle" "$local/bin/velarc" "$empty/"
root cp "$samples"/* "$empty/packed/"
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
echo "$package installed as root, changing no folder, and its programs ran in an empty root"
