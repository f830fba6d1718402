#!/usr/bin/env bash
# Runs one test program as a user of its own: HOME, the XDG folders and the
# runtime folder lie in a fresh temporary folder, removed when the program
# ends. Every registered test starts through this (cmake/SonacapTesting.cmake),
# so a test that writes the settings, the library or the music folder writes
# them there, never into the files of whoever runs the tests.
#   throwaway-home.sh [NAME=VALUE ...] [--] program [argument ...]
# The assignments are exported after the throw-away folders are set, as
# `env` does. A program that dies of a signal makes this script die of it too,
# so that ctest still reports the crash as one.
set -u

# In a function, read whole before it runs: an edit made while tests run
# cannot cut into a running copy.
main() {
  local root status
  # shellcheck source-path=SCRIPTDIR source=user-folders.sh
  . "$(dirname "${BASH_SOURCE[0]}")/user-folders.sh"

  root=$(mktemp -d "${TMPDIR:-/tmp}/sonacap-home.XXXXXX") || exit 125
  # The runtime folder holds the single-instance lock and any session socket: a
  # test's program never meets the one the user runs, nor another test's.
  use_home "$root/home" "$root/runtime"
  # The user's session bus reaches the user's desktop (file managers, portals,
  # key rings); a test that needs a bus brings its own.
  unset DBUS_SESSION_BUS_ADDRESS
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$root" "$XDG_RUNTIME_DIR"

  while [ $# -gt 0 ]; do
    case $1 in
      --) shift; break ;;
      [A-Za-z_]*=*) export "${1?}"; shift ;;
      *) break ;;
    esac
  done
  if [ $# -eq 0 ]; then
    echo "usage: $0 [NAME=VALUE ...] [--] program [argument ...]" >&2
    rm -rf "$root"
    exit 2
  fi

  "$@"
  status=$?
  # Quietly: a process the test left running may still be writing there.
  rm -rf "$root" 2>/dev/null
  if [ "$status" -gt 128 ] && [ "$status" -lt 160 ]; then
    # No core file of this shell beside the program's own.
    ulimit -c 0
    trap - "$((status - 128))" 2>/dev/null
    kill -s "$((status - 128))" "$$"
  fi
  exit "$status"
}
main "$@"
