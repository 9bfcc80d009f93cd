#!/bin/sh
# The player's shell inside a real terminal: it notes its terminal's
# settings, runs the game, notes them again and reads whatever input is left
# for it, as a shell prompt would get it after the game.
#
#   inside.sh RUN_FOLDER WHITE GAME [ARGS...]
#
# RUN_FOLDER is the scratch game folder; it receives tty, stty-before, the
# game's play and cast, status, stty-after, leftover, and last of all done.
# WHITE=1 turns the terminal black on white first (OSC 10 and 11), for a
# terminal that has no option for it.

# Ctrl+C in a typed line reaches this shell too: it must outlive the game.
trap true INT

run="$1"
white="$2"
shift 2
cd "$run" || exit 1
[ "$white" = 1 ] && printf '\033]10;#000000\007\033]11;#ffffff\007'
tty >tty
stty -g >stty-before
"$@" --record=play --cast=cast
echo $? >status
stty -g >stty-after
stty -icanon min 0 time 5
dd bs=1 count=256 of=leftover 2>/dev/null
stty "$(cat stty-before)"
: >done
