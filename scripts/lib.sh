# Shared by the project's scripts: finding the project, installing what the
# build needs on a fresh Debian machine, and keeping build chatter in a log.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
logs="$root/build/logs"
mkdir -p "$logs"
# The game's version, as CMakeLists.txt gives it.
version="$(sed -n 's/^project(yanqing VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

# need_packages PKG...: installs the missing Debian packages when running as
# root, otherwise names them and stops.
need_packages() {
    local missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "正在安装 / installing: ${missing[*]}" >&2
        {
            apt-get update &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
        } >>"$logs/packages.log" 2>&1 || {
            echo "安装失败 / could not install: ${missing[*]} (see $logs/packages.log)" >&2
            exit 1
        }
    else
        echo "缺少软件包 / missing packages: ${missing[*]}" >&2
        echo "请安装 / install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# build PRESET LOGNAME: configures and builds quietly; on failure shows the
# end of the log. Presets are read from the project's root, wherever the
# script was called from.
build() {
    local preset="$1" log="$logs/$2.log"
    if ! (cd "$root" && cmake --preset "$preset" && cmake --build --preset "$preset") >"$log" 2>&1; then
        echo "构建失败 / build failed ($preset): see $log" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}

# npm_packages: installs the npm packages pinned by package-lock.json into
# node_modules/, unless the lockfile is the one installed last.
npm_packages() {
    # Node and npm may come from elsewhere than Debian; only a machine
    # without them gets Debian's.
    command -v npm >/dev/null || need_packages nodejs npm
    local stamp="$root/node_modules/.installed-lock.json"
    cmp -s "$root/package-lock.json" "$stamp" 2>/dev/null && return 0
    if ! (cd "$root" && npm ci --no-audit --no-fund) >"$logs/npm.log" 2>&1; then
        echo "npm 安装失败 / npm ci failed: see $logs/npm.log" >&2
        tail -n 20 "$logs/npm.log" >&2
        exit 1
    fi
    cp "$root/package-lock.json" "$stamp"
}

# build_site: builds the browser version and lays out build/web/, the folder
# a static host serves: the page, the game, xterm.js, the notice, the
# bundled font with its licence, the icons, the manifest, the service worker
# and, beside every file, its .br and .gz.
build_site() {
    need_packages cmake ninja-build emscripten python3 fonts-noto-cjk python3-fonttools python3-brotli
    npm_packages
    build wasm build-wasm
    local site="$root/build/web" xterm="$root/node_modules/@xterm/xterm"
    # Debian's own python3 has the font tools, whatever python3 is on the PATH.
    local python=/usr/bin/python3
    rm -rf "$site"
    mkdir -p "$site/xterm" "$site/strings" "$site/fonts"
    cp "$root"/web/index.html "$root"/web/boot.js "$root"/web/page.js "$root"/web/printable.js "$root"/web/style.css "$site/"
    cp "$root"/build/wasm/yanqing.js "$root"/build/wasm/yanqing.wasm "$site/"
    # xterm.js without the line naming its source map, which is not shipped.
    sed '/^\/\/# sourceMappingURL=/d' "$xterm/lib/xterm.mjs" >"$site/xterm/xterm.mjs"
    cp "$xterm/css/xterm.css" "$site/xterm/"
    cp "$xterm/LICENSE" "$site/xterm/LICENSE"
    cp "$root/game/strings/notice1.rtq" "$site/strings/"
    cp "$root/LICENSE" "$site/LICENSE.txt"
    "$python" "$root/scripts/web_font.py" "$root" "$site/fonts/yanqing.woff2" "$site/fonts/OFL.txt" \
        >>"$logs/build-site.log" 2>&1 || {
        echo "字体生成失败 / the font could not be made: see $logs/build-site.log" >&2
        exit 1
    }
    # The game's icon, once it is drawn: what the manifest needs, from its SVG.
    local icon="$root/dist/icons/yanqing.svg"
    if [ -f "$icon" ]; then
        need_packages librsvg2-bin optipng
        mkdir -p "$site/icons"
        cp "$icon" "$site/icons/yanqing.svg"
        for size in 192 512; do
            rsvg-convert -w "$size" -h "$size" "$icon" -o "$site/icons/yanqing-$size.png"
        done
        # A phone's home screen cuts icons to its own shape: the maskable
        # form, one size, which it scales.
        rsvg-convert -w 512 -h 512 "$root/dist/icons/yanqing-maskable.svg" -o "$site/icons/yanqing-maskable-512.png"
        # The same pixels in fewer bytes: every visitor's service worker keeps them.
        optipng -quiet -o5 -strip all "$site"/icons/*.png
    fi
    "$python" "$root/scripts/web_site.py" "$root/web/sw.js" "$site" >>"$logs/build-site.log" 2>&1 || {
        echo "网站生成失败 / the site could not be finished: see $logs/build-site.log" >&2
        exit 1
    }
}
