#!/usr/bin/env bash
# What the browser build and its tests need, installed or built when missing:
#   - Debian's emscripten, chromium and ffmpeg (through deps.sh --web);
#   - the browser tests' node modules (npm ci in tests/web, from its lock file);
#   - every library the app links, built for the browser from Debian's source packages into a cache
#     folder that later builds reuse: $SH_WEB_CACHE, default ${XDG_CACHE_HOME:-~/.cache}/soravahoro/web.
#     The source packages come through a private apt state folder there, so the system's apt sources
#     stay as they are. build/web-libs links to the libraries of this script's version.
#
#   scripts/web-deps.sh            # everything
#   scripts/web-deps.sh --libs     # only the libraries (no apt-get, no npm)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

only_libs=0
[ "${1:-}" = "--libs" ] && only_libs=1
if [ "$only_libs" = 0 ]; then
  ./scripts/deps.sh --web
  if [ ! -f tests/web/node_modules/.package-lock.json ] ||
      ! cmp -s tests/web/package-lock.json tests/web/node_modules/.sh-lock-copy; then
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    cp tests/web/package-lock.json tests/web/node_modules/.sh-lock-copy
  fi
fi

export NODE_PATH=/usr/share/nodejs  # emcc finds Debian's acorn there
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

# ---- recipe: everything from here on decides what the libraries are.
# The source packages; a version whose upstream tarball the mirror lacks gives way to an older one.
packages=(libsdl2 freetype libdatrie libthai zlib libpng1.6 libjpeg-turbo pugixml nlohmann-json3)

cache=${SH_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/soravahoro/web}
# The cache is keyed by the recipe below the marker line and the compiler, not by the rest of this file.
key=$( (sed -n '/^# ---- recipe/,$p' "$0"; emcc --version | head -n 1) | sha256sum | cut -c1-16)
dir=$cache/$key
prefix=$dir/prefix
mkdir -p "$cache" build

link() { ln -sfn "$prefix" build/web-libs; }
if [ -f "$prefix/.complete" ]; then link; exit 0; fi

exec 9>"$cache/.lock"
flock 9  # one build of the libraries at a time, whatever the checkout
if [ -f "$prefix/.complete" ]; then link; exit 0; fi
echo "Building the browser's libraries into $dir (once; later builds reuse them)"
rm -rf "$dir"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/src" "$dir/build" "$prefix"
log=$dir/build.log
: >"$log"
fail() {
  echo "web-deps: $1 (log: $log)" >&2
  tail -n 30 "$log" >&2
  exit 1
}

# deb-src lines for the suites and mirrors the system already uses (deb822 .sources and one-line lists).
sources=$dir/apt/sources.list
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() { if (uris != "" && suites != "" && types ~ /deb/) {
          n = split(uris, u, " "); m = split(suites, s, " ")
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            printf "deb-src %s%s %s %s\n", opts, u[i], s[j], comps } uris = suites = comps = types = opts = "" }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { $1 = ""; types = $0 }
      /^URIs:/ { $1 = ""; uris = $0 }
      /^Suites:/ { $1 = ""; suites = $0 }
      /^Components:/ { $1 = ""; comps = $0 }
      /^Signed-By:/ { opts = "[signed-by=" $2 "] " }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' "$f"
  done
} | sort -u >"$sources"
[ -s "$sources" ] || fail "no apt sources found in /etc/apt"
apt_opts=(-o Dir::Etc::sourcelist="$sources" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$dir/apt/lists"
  -o Dir::Cache="$dir/apt/cache" -o APT::Sandbox::User="$(id -un)")
apt-get "${apt_opts[@]}" update >>"$log" 2>&1 || fail "apt-get update of the source lists failed"

cd "$dir/src"
for p in "${packages[@]}"; do
  got=""
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$p" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u -V -r); do
    apt-get "${apt_opts[@]}" source --download-only "$p=$v" >>"$log" 2>&1 || true
    upstream=${v#*:}
    upstream=${upstream%-*}
    orig=$(ls "${p}_${upstream}".orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -n 1 || true)
    if [ -n "$orig" ]; then got=$orig; break; fi
  done
  [ -n "$got" ] || fail "no source of $p could be downloaded"
  echo "$p $v" >>"$prefix/.versions"
  mkdir -p "$dir/build/$p"
  tar -xf "$got" -C "$dir/build/$p" --strip-components=1
done

# Built for size: the libraries end up in the download before the first frame. USE_SDL=0: emcc would put
# its own SDL 1 headers ahead of SDL2's.
export CFLAGS="-Os -sUSE_SDL=0" CXXFLAGS="-Os -fexceptions -sUSE_SDL=0" LDFLAGS="-sUSE_SDL=0"
cmake_lib() {  # SOURCE_DIR, then cmake options
  local src=$1
  shift
  emcmake cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >>"$log" 2>&1 &&
    cmake --build "$src/_build" -j "$jobs" >>"$log" 2>&1 && cmake --install "$src/_build" >>"$log" 2>&1
}
b=$dir/build

cmake_lib "$b/libsdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF || fail "SDL2 did not build"
(cd "$b/zlib" && emconfigure ./configure --static --prefix="$prefix" >>"$log" 2>&1 &&
  emmake make -j "$jobs" libz.a >>"$log" 2>&1 && emmake make install >>"$log" 2>&1) || fail "zlib did not build"
# libpng and libjpeg, the app's picture decoder, on that zlib.
cmake_lib "$b/libpng1.6" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix" || fail "libpng did not build"
# Its type sizes given: CMake would run a test program through emcmake's node, whose flags today's node
# refuses.
cmake_lib "$b/libjpeg-turbo" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 ||
  fail "libjpeg-turbo did not build"
# FreeType on that zlib (its own copy would clash with it at the link).
cmake_lib "$b/freetype" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix" || fail "FreeType did not build"
cmake_lib "$b/pugixml" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF || fail "pugixml did not build"
cmake_lib "$b/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON || fail "nlohmann-json did not build"

# Autotools: their scripts know no emscripten host; wasm32-unknown-linux keeps configure from running
# test programs.
autotools_lib() {  # SOURCE_DIR, configure options...
  local src=$1
  shift
  (cd "$src" && emconfigure ./configure --host=wasm32-unknown-linux --prefix="$prefix" --disable-shared \
    --enable-static "$@" >>"$log" 2>&1)
}
autotools_lib "$b/libdatrie" --disable-doxygen-doc &&
  (cd "$b/libdatrie" && emmake make -C datrie -j "$jobs" install >>"$log" 2>&1) || fail "libdatrie did not build"
autotools_lib "$b/libthai" --disable-dict --disable-doxygen-doc DATRIE_CFLAGS="-I$prefix/include" \
  DATRIE_LIBS="-L$prefix/lib -ldatrie" &&
  (cd "$b/libthai" && emmake make -C src -j "$jobs" install >>"$log" 2>&1 &&
    emmake make -C include install >>"$log" 2>&1) || fail "libthai did not build"

rm -rf "$dir/build" "$dir/src" "$dir/apt"
touch "$prefix/.complete"
cd "$root"
link
echo "browser libraries: $prefix ($(tr '\n' ' ' <"$prefix/.versions"))"
