#!/usr/bin/env bash
# Builds and runs the tests in three configurations:
#   build/test  AddressSanitizer + UndefinedBehaviorSanitizer (the benchmarks
#               too, so that they keep building): every test;
#   build/opt   optimised, as a user builds it (RelWithDebInfo): every test;
#   build/tsan  the engine under ThreadSanitizer: its thread tests.
# The three runs' tests that need no sound server go side by side; then the
# sound-server tests, one run after the other: they measure what a capture
# keeps against the sound that was played, and a busy machine makes the servers
# themselves drop and repeat sound (beside the other tests, or beside the two
# other runs' sound tests, one or two of them failed on the servers' doing in
# most runs of this command). Each run has private sound servers of its own (a
# PulseAudio and a PipeWire, side by side), whose tests take turns.
# Every test runs with a throw-away home of its own; the script fails when
# anything appeared in $HOME meanwhile all the same.
# Installs whatever packages are missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

JOBS=$(nproc)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/sonacap-ccache}
# Let a fresh clone in another folder reuse the cache of an earlier one.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

# What $HOME holds, for the comparison after the tests. Left out: the build
# folders of this checkout and the compiler cache, which this script fills
# (both lie in $HOME when the checkout does, and the cache by default), and
# the sound server's cookie: a desktop's own sound server writes it whenever
# it likes. Of the program's own folders (.../Tavrel/...) a changed file
# counts too, since a test could change the settings a user already has.
config=${XDG_CONFIG_HOME:-$HOME/.config}
home_listing() {
  find "$HOME" -xdev \( -path "$PWD/build" -o -path "${CCACHE_DIR%/}" \) -prune \
    -o -path '*/Tavrel/*' -printf '%p\t%s\t%T@\n' -o -printf '%p\n' 2>/dev/null |
    grep -vxF -e "$config/pulse" -e "$config/pulse/cookie" | LC_ALL=C sort || true
}
# The cache's folder (and any folder above it) before the listing, not during.
mkdir -p "$CCACHE_DIR"
home_before=$(mktemp)
trap 'rm -f "$home_before"' EXIT
home_listing >"$home_before"

start=$(date +%s)
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DBUILD_TESTING=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
configure build/test -DCMAKE_BUILD_TYPE=Debug -DSONACAP_SANITIZE=ON -DSONACAP_BENCH=ON
configure build/opt -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DSONACAP_TSAN=ON
built=$(date +%s)

# name, folder, ctest arguments. TSAN_OPTIONS (suppressions for uninstrumented
# system libraries) come with each test.
runs=(
  "sanitizers|build/test|"
  "optimised|build/opt|"
  "threads|build/tsan|-L threads"
)
# run_tests folder ctest-arguments label-selection...
# shellcheck disable=SC2086
run_tests() {
  (cd "$1" && ctest --output-on-failure -j "$JOBS" --timeout 300 $2 "${@:3}") >>"$1/ctest.log" 2>&1
}
note_failed() {
  if [[ " ${failed[*]} " != *" $1 "* ]]; then failed+=("$1"); fi
}
failed=()
pids=()
for run in "${runs[@]}"; do
  IFS='|' read -r name dir args <<<"$run"
  : >"$dir/ctest.log"
  run_tests "$dir" "$args" -LE 'pulse|pipewire' &
  pids+=($!)
done
for i in "${!runs[@]}"; do
  IFS='|' read -r name dir args <<<"${runs[$i]}"
  wait "${pids[$i]}" || note_failed "$name"
done
for run in "${runs[@]}"; do
  IFS='|' read -r name dir args <<<"$run"
  run_tests "$dir" "$args" -L 'pulse|pipewire' || note_failed "$name"
done
for run in "${runs[@]}"; do
  IFS='|' read -r name dir args <<<"$run"
  echo "=== $name tests ($dir, ctest $args)"
  cat "$dir/ctest.log"
done

appeared=$(comm -13 "$home_before" <(home_listing))
# A configuration folder made only to hold the sound server's cookie counts as the cookie.
if ! grep -qF "$config/" <<<"$appeared"; then
  appeared=$(grep -vxF "$config" <<<"$appeared" || true)
fi
if [ -n "$appeared" ]; then
  echo "The tests wrote into $HOME:"
  echo "$appeared"
  failed+=("home")
fi
end=$(date +%s)
echo "Built in $((built - start)) s, tested in $((end - built)) s."
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed: ${failed[*]}"
  exit 1
fi
echo "All tests passed in $((end - start)) s."
