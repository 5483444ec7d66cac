#!/usr/bin/env bash
# The shared library exports the C API alone: every defined dynamic symbol
# is a velarc_* function of the one version node, VELARC_1, or that node
# itself, and its SONAME is libvelarc.so.1. Skipped (77) without binutils'
# nm and readelf.
set -euo pipefail
library=$1
for tool in nm readelf; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
symbols=$(nm -D --defined-only --with-symbol-versions "$library" | awk '{ print $NF }')
others=$(grep -v -E -e '^velarc_[a-z0-9_]+@@VELARC_1$' -e '^VELARC_1$' <<<"$symbols" || true)
if [ -n "$others" ]; then
    echo "exported beyond the C API, or outside VELARC_1:"
    echo "$others"
    exit 1
fi
grep -qx VELARC_1 <<<"$symbols" || { echo "no version node VELARC_1"; exit 1; }
grep -qx 'velarc_open@@VELARC_1' <<<"$symbols" || { echo "velarc_open is not exported"; exit 1; }
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvelarc.so.1 ] || { echo "SONAME is '$soname', not libvelarc.so.1"; exit 1; }
echo "ok: $(wc -l <<<"$symbols") symbols, all of the C API"
