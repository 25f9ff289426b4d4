#!/bin/sh
# Runs the service program named by the first argument as a console program, in the terminal
# window the service manager opened for it, and keeps the window until Enter is pressed.
[ $# -eq 1 ] || { echo "Usage: PwConsol.cmd PROGRAM" >&2; exit 2; }
"$1" /CONSOLE
status=$?
printf '\n%s ended (exit code %s). Press Enter to close this window.\n' "$1" "$status"
read -r _ || true
exit "$status"
