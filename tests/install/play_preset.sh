#!/usr/bin/env bash
# play_preset.sh SOURCE: the build scripts/play makes is the player's game
# alone: the play preset configures a Release build of the game with no
# test, no benchmark, no fuzz target and no warning taken as an error, and
# scripts/play builds and starts that one.
set -euo pipefail
source_dir="$1"
scratch="$(mktemp -d /tmp/yanqing-play-preset-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
fail=0
check() { # check WHAT CONDITION...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

(cd "$source_dir" && cmake --preset play -B "$scratch/play") >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
cache="$scratch/play/CMakeCache.txt"
ninja="$scratch/play/build.ninja"
check "a Release build" grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache"
check "no warning is an error" bash -c "! grep -q -- '-Werror' '$ninja'"
check "warnings are still shown" grep -q -- '-Wall -Wextra' "$ninja"
# What ninja would build: the outputs of its build statements.
outputs="$(sed -n 's/^build \([^:| ]*\).*/\1/p' "$ninja" | sort -u)"
check "the game is built" grep -qx 'yanqing' <<<"$outputs"
check "no test, benchmark or fuzz target" bash -c "! grep -E '^(tests|bench|fuzz)/' <<<'$outputs'"
check "scripts/play builds the play preset" grep -qx 'build play play' "$source_dir/scripts/play"
check "scripts/play starts that build" grep -q 'exec "$root/build/play/yanqing"' "$source_dir/scripts/play"
exit $fail
