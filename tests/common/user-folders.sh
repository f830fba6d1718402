# shellcheck shell=bash
# Sourced by the test launcher and the sound-server fixtures.

# Points HOME, the XDG folders and the runtime folder of this shell and of
# what it starts at the home $1 and the runtime folder $2.
use_home() {
  export HOME=$1
  export XDG_CONFIG_HOME="$1/.config"
  export XDG_DATA_HOME="$1/.local/share"
  export XDG_STATE_HOME="$1/.local/state"
  export XDG_CACHE_HOME="$1/.cache"
  export XDG_RUNTIME_DIR=$2
}
