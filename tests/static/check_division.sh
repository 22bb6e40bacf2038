#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs each division by zero in the program without the library and in the one linked with the
# static library, and fails unless both die of SIGFPE every time.
# Usage: check_division.sh PLAIN LINKED [EMULATOR...]
set -uo pipefail
plain=$1 linked=$2
shift 2
status=0
for op in signed unsigned remainder; do
    for program in "$plain" "$linked"; do
        # In a subshell whose stderr is closed, so the shell's own note of the signal stays out.
        rc=$( { "$@" "$program" "$op" >/dev/null 2>&1; echo $?; } 2>/dev/null)
        if ((rc != 128 + 8)); then
            echo "check_division: $(basename "$program") $op: exit status $rc, expected death by SIGFPE (136)" >&2
            status=1
        fi
    done
done
((status == 0)) && echo "check_division: every division by zero traps, with and without the library"
exit $status
