#!/bin/sh
# Checks the manual pages in man1/ of the manual path given as argument with
# mandoc, at its style level, and with groff, with all warnings; fails on any
# message. The path's own database lets mandoc check the pages' references to
# each other.
set -e
# makewhatis is in /usr/sbin, which is not on a normal user's PATH.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
manpath=$1
makewhatis "$manpath"
status=0
for page in "$manpath"/man1/*.1; do
    messages=$( { mandoc -T lint -W style -M "$manpath" "$page"; groff -ww -mandoc -z "$page"; } 2>&1) || true
    if [ -n "$messages" ]; then
        printf '%s\n' "$messages"
        status=1
    fi
done
exit $status
