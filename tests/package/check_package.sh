#!/usr/bin/env bash
# check_package.sh DEB: the Debian package holds exactly the game's files in
# their FHS places, names its dependencies and both descriptions, and its
# game, unpacked into a scratch root, starts from any folder, shows the
# installed notice and saves under the player's own folder.
set -euo pipefail
deb="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fail=0
check() { # check WHAT CONDITION...
    local what="$1"
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; fail=1; fi
}

files="$(dpkg-deb -c "$deb" | awk '{print $1 " " $6}' | sed 's| \./| /|; s|/$||' | sort)"
expected="$(sort "$here/files.txt")"
if [ "$files" = "$expected" ]; then
    echo "ok: the file list and modes are those of files.txt"
else
    echo "FAILED: the file list differs from files.txt (- expected, + packaged):"
    diff <(echo "$expected") <(echo "$files") | grep '^[<>]' | sed 's/^</-/; s/^>/+/'
    fail=1
fi
owners="$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)"
check "every file belongs to root" [ "$owners" = "root/root" ]

field() { dpkg-deb -f "$deb" "$1"; }
check "named yanqing" [ "$(field Package)" = yanqing ]
check "in the games section" [ "$(field Section)" = games ]
check "depends on the C and C++ libraries" \
    grep -qE '^libc6 \(>= [0-9.]+\), .*libstdc\+\+6 \(>= [0-9.]+\)' <<<"$(field Depends)"
check "described in English" grep -q 'single-player adventure' <<<"$(field Description)"
check "described in Chinese" grep -q '一款写给中文玩家的终端冒险游戏' <<<"$(field Description)"
check "the MIT licence in the copyright file" \
    grep -q '^License: Expat' <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/yanqing/copyright)

# The game as a player runs it once installed, unpacked into a scratch root.
scratch="$(mktemp -d /tmp/yanqing-package-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"

# The menu entry: its icon in every size the desktop asks for, and the
# desktop entry and the AppStream metadata as their own validators read them.
share="$scratch/root/usr/share"
check "the desktop entry names the icon" grep -qx 'Icon=yanqing' "$share/applications/yanqing.desktop"
check "the AppStream metadata names the icon" \
    grep -q '<icon type="stock">yanqing</icon>' "$share/metainfo/io.github.yanqing.yanqing.metainfo.xml"
check "the desktop entry validates" desktop-file-validate "$share/applications/yanqing.desktop"
check "the AppStream metadata validates" appstreamcli validate --pedantic --no-net \
    "$share/metainfo/io.github.yanqing.yanqing.metainfo.xml"
check "the scalable icon is an SVG of outlines, no text" \
    bash -c "grep -q '<svg' '$share/icons/hicolor/scalable/apps/yanqing.svg' &&
             ! grep -q '<text' '$share/icons/hicolor/scalable/apps/yanqing.svg'"
png_size() { # the width and height a PNG's header gives
    od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'
}
for n in 16 22 24 32 48 64 128 256 512; do
    png="$share/icons/hicolor/${n}x${n}/apps/yanqing.png"
    check "the ${n}x${n} icon is ${n}x${n}" [ "$(png_size "$png" 2>/dev/null)" = "${n}x${n}" ]
done
mkdir -p "$scratch/elsewhere" "$scratch/home"
shown="$(cd "$scratch/elsewhere" && printf 'x0an\n\x1a 0' |
    env -i PATH=/usr/bin:/bin HOME="$scratch/home" LC_ALL=C.UTF-8 TERM=dumb \
        "$scratch/root/usr/games/yanqing" 2>&1)" && status=0 || status=$?
check "the game plays to the end of its keys" [ "$status" -eq 0 ]
check "the installed notice is shown" grep -q '砚青棠梨坊公告栏' <<<"$shown"
check "the save lands in ~/.local/share/yanqing" \
    [ "$(cat "$scratch/home/.local/share/yanqing/file/userdata.txt" 2>/dev/null)" = x0an ]
check "nothing is written where the game was started" [ -z "$(ls -A "$scratch/elsewhere")" ]
help="$("$scratch/root/usr/games/yanqing" --help)"
check "--help names the installed notice" grep -q "$scratch/root/usr/share/games/yanqing/strings/notice1.rtq" <<<"$help"
check "the manual pages render without warnings" \
    [ -z "$(LC_ALL=C.UTF-8 man --warnings -l "$scratch/root/usr/share/man/man6/yanqing.6.gz" \
        "$scratch/root/usr/share/man/en/man6/yanqing.6.gz" 2>&1 >/dev/null)" ]
check "the manual pages render in 80 columns with no blank where Chinese lines join" \
    python3 "$here/check_man.py" "$scratch/root/usr/share/man/man6/yanqing.6.gz" \
    "$scratch/root/usr/share/man/en/man6/yanqing.6.gz"
exit $fail
