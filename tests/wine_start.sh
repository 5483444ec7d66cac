#!/bin/sh
# Usage: wine_start.sh LAUNCHER... - sets up the Wine prefix that WINEPREFIX
# names, the first time, and starts the Wine server that the Wine tests share,
# through LAUNCHER, to stay up 20 seconds after its last program. A server of
# another run may be up already: then this one ends at once, and the tests
# share that one. Wine's own processes stay as long as the server, so none of
# them keeps this test's output open.
set -e
if [ ! -e "$WINEPREFIX/system.reg" ]; then
    "$@" wineboot --init </dev/null >/dev/null 2>&1
    # Its server must end first, for the one that stays to start.
    "$@" wineserver --wait
fi
"$@" wineserver --persistent=20 </dev/null >/dev/null 2>&1 || true
"$@" wineboot --init </dev/null >/dev/null 2>&1
