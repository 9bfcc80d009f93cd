#!/usr/bin/env bash
# play_preset.sh SOURCE GAME: the build scripts/play makes is the player's
# game alone: the play preset configures a Release build of the game with no
# test, no benchmark, no fuzz target and no warning taken as an error, and
# scripts/play builds and starts that one, with game/ as its game folder and
# the player's arguments as the player gave them, from wherever the player
# stands (GAME, a built yanqing, stands in for the play build there).
set -euo pipefail
source_dir="$1"
game="$2"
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

# scripts/play as a player runs it, in a copy of the checkout whose play
# build is GAME and whose cmake does nothing (the build is checked above).
copy="$scratch/checkout"
mkdir -p "$copy/build/play" "$copy/bin"
cp -r "$source_dir/scripts" "$source_dir/game" "$source_dir/docs" "$source_dir/CMakeLists.txt" "$copy/"
rm -f "$copy/game/file/userdata.txt"
cp "$game" "$copy/build/play/yanqing"
printf '#!/bin/sh\nexit 0\n' >"$copy/bin/cmake"
chmod +x "$copy/bin/cmake"
play() { # play FOLDER ARGS...: scripts/play run from FOLDER
    local folder="$1"
    shift
    (cd "$folder" && PATH="$copy/bin:$PATH" "$copy/scripts/play" "$@")
}
# The README's recorded play, named from the root of the checkout (its kept
# transcript has the colours).
LC_ALL=C.UTF-8 play "$copy" --replay=docs/level1-trick.play --speed=0 --colours </dev/null \
    >"$scratch/trick.txt" 2>"$scratch/trick.err" &&
    replayed=0 || replayed=$?
ended="$(sed -n 's/^[0-9]* end \([0-9]*\)$/\1/p' "$copy/docs/level1-trick.play")"
check "a relative --replay from the root plays to the play's end (status $replayed, the play's $ended: $(head -c 200 "$scratch/trick.err"))" \
    test "$replayed" -eq "$ended"
check "... the play the README shows" cmp -s "$scratch/trick.txt" "$copy/docs/level1-trick.txt"
# A play recorded from another folder lands there; the save in game/.
mkdir -p "$copy/elsewhere"
printf 'x0an\n0' | play "$copy/elsewhere" --record=mine.play >/dev/null 2>&1 || true
check "a relative --record writes where the player stands" test -s "$copy/elsewhere/mine.play"
check "... and the game plays in game/" grep -qx 'x0an' <(cat "$copy/game/file/userdata.txt"; echo)
# The player's own game folder wins over game/.
play "$copy" --dir=nowhere >/dev/null 2>"$scratch/dir.err" && status=0 || status=$?
check "a --dir of the player's own wins (status $status)" \
    bash -c "[ $status -eq 64 ] && grep -q nowhere '$scratch/dir.err'"
exit $fail
