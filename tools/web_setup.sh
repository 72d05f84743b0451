# shellcheck shell=bash
# Shared setup for web.sh and the web smoke test (sourced after tools/setup.sh): installs
# emscripten and the browser, and builds the C libraries the game links from Debian's source
# packages with emscripten, since emscripten's own ports would download them.
#
# Everything built lives in a cache outside the clone, so later runs and CI on the same machine
# reuse it: ${BLASTLINE_WEB_CACHE:-${XDG_CACHE_HOME:-~/.cache}/blastline-web}, holding
#   src/       the unpacked Debian source packages
#   build/     one build folder per library
#   prefix/    the built libraries and their headers (what CMake is pointed at)
#   emcache/   emscripten's own cache (EM_CACHE: its system libraries, built on first use)
#   stamps/    one file per library built, naming its source version and how it was built

BLASTLINE_WEB_PACKAGES=(
  # the compiler (clang, wasm-ld, binaryen and node come with it)
  emscripten
  # apt-get source unpacks with dpkg-source; SQLite's amalgamation is generated with tclsh
  dpkg-dev tcl
  # header-only libraries used as they are (GLM, fmt, nlohmann-json, CLI11 and stb are in the
  # desktop list already)
  libtinygltf-dev
  # the smoke test's browser and its local servers
  chromium python3
)

# Debian source packages built for the web, in link order of their dependencies.
BLASTLINE_WEB_SOURCES=(zlib libpng1.6 libjpeg-turbo sqlite3 pugixml bullet libsdl2 libsdl2-mixer)

BLASTLINE_WEB_CACHE="${BLASTLINE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/blastline-web}"
BLASTLINE_WEB_PREFIX="$BLASTLINE_WEB_CACHE/prefix"

blastline_web_as_root() {
  if [[ $EUID -eq 0 ]]; then
    "$@"
  else
    sudo "$@"
  fi
}

blastline_web_install_packages() {
  local missing=() package
  for package in "${BLASTLINE_WEB_PACKAGES[@]}"; do
    [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" == ii* ]] ||
      missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "web setup: installing ${missing[*]}"
  blastline_web_as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  blastline_web_as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# emscripten reads its settings from EM_CONFIG. Debian's own file freezes the cache in /usr (no
# system library can be built there as a user), so ours points the cache into BLASTLINE_WEB_CACHE.
blastline_web_environment() {
  mkdir -p "$BLASTLINE_WEB_CACHE/emcache"
  local config="$BLASTLINE_WEB_CACHE/emscripten.config"
  cat > "$config.new" <<EOF
EMSCRIPTEN_ROOT = '/usr/share/emscripten'
LLVM_ROOT = '/usr/bin'
BINARYEN_ROOT = '/usr'
NODE_JS = '$(command -v node || echo /usr/bin/node)'
LLVM_ADD_VERSION = '14'
CLANG_ADD_VERSION = '14'
FROZEN_CACHE = False
CACHE = '$BLASTLINE_WEB_CACHE/emcache'
EOF
  mv "$config.new" "$config"
  export EM_CONFIG="$config"
  export EM_CACHE="$BLASTLINE_WEB_CACHE/emcache"
  # Node 18+ fetch breaks emscripten 3.1.6's tools; they need none.
  export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
  # Its JS optimiser needs acorn, which Debian installs where only Debian's own node looks.
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
}

# apt-get source needs deb-src entries; Debian's images ship only deb ones. This adds the same
# suites as the machine's own deb822 sources, once.
blastline_web_add_deb_src() {
  apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources && return 0
  local file=/etc/apt/sources.list.d/blastline-deb-src.sources
  echo "web setup: adding deb-src entries ($file)"
  blastline_web_as_root tee "$file" > /dev/null <<'EOF'
# Added by Blastline's web set-up (tools/web_setup.sh): the web build compiles its libraries
# from Debian's source packages with emscripten.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  blastline_web_as_root env DEBIAN_FRONTEND=noninteractive apt-get update
}

# blastline_web_source PACKAGE VERSION: unpacks that version of the source package (with
# Debian's patches) into src/PACKAGE/VERSION once, and prints the unpacked folder.
blastline_web_source() {
  local package="$1" version="$2"
  local folder="$BLASTLINE_WEB_CACHE/src/$package/${version//:/_}"
  if ! find "$folder" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | grep -q .; then
    rm -rf "$folder" "$BLASTLINE_WEB_CACHE/src/$package"
    mkdir -p "$folder"
    (cd "$folder" && apt-get source -q "$package=$version" >&2)
  fi
  find "$folder" -mindepth 1 -maxdepth 1 -type d -print -quit
}

blastline_web_cmake() {
  local source="$1" build="$2"
  shift 2
  emcmake cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$BLASTLINE_WEB_PREFIX" -DCMAKE_PREFIX_PATH="$BLASTLINE_WEB_PREFIX" \
    -DCMAKE_FIND_ROOT_PATH="$BLASTLINE_WEB_PREFIX" -DBUILD_SHARED_LIBS=OFF "$@" > "$build.log"
  cmake --build "$build" -j "$BLASTLINE_WEB_JOBS" >> "$build.log"
  cmake --install "$build" >> "$build.log"
}

# zlib's CMake file does not generate for emscripten; its own configure script does. It writes
# into the tree, so it runs in a copy.
blastline_web_build_zlib() {
  cp -r "$1" "$2"
  cd "$2"
  emconfigure ./configure --static --prefix="$BLASTLINE_WEB_PREFIX" > "$2.log"
  emmake make -j "$BLASTLINE_WEB_JOBS" libz.a >> "$2.log"
  emmake make install >> "$2.log"
}

# The decoders of pictures from servers (ads): libpng over the zlib above, libjpeg-turbo without
# its SIMD code (none for wasm) and told the word size, which its configure check misses there.
blastline_web_build_libpng1.6() {
  blastline_web_cmake "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$BLASTLINE_WEB_PREFIX" \
    -DZLIB_LIBRARY="$BLASTLINE_WEB_PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$BLASTLINE_WEB_PREFIX/include"
}

blastline_web_build_libjpeg-turbo() {
  blastline_web_cmake "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$BLASTLINE_WEB_PREFIX/lib" -DHAVE_SIZE_T=TRUE -DSIZE_T=4
}

# SQLite's Debian source is the full tree: the amalgamation is generated natively (tclsh and
# the host compiler), then compiled for the web with the options the game's store relies on.
blastline_web_build_sqlite3() {
  local source="$1" build="$2"
  mkdir -p "$build"
  (cd "$build" && "$source/configure" --disable-tcl > "$build.log" && make sqlite3.c >> "$build.log")
  emcc -O2 -c "$build/sqlite3.c" -o "$build/sqlite3.o" -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 -DSQLITE_ENABLE_COLUMN_METADATA
  mkdir -p "$BLASTLINE_WEB_PREFIX/lib" "$BLASTLINE_WEB_PREFIX/include"
  rm -f "$BLASTLINE_WEB_PREFIX/lib/libsqlite3.a"
  emar rcs "$BLASTLINE_WEB_PREFIX/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$BLASTLINE_WEB_PREFIX/include/"
}

blastline_web_build_pugixml() {
  blastline_web_cmake "$1" "$2" -DPUGIXML_BUILD_TESTS=OFF
}

blastline_web_build_bullet() {
  blastline_web_cmake "$1" "$2" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
    -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
    -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
}

blastline_web_build_libsdl2() {
  blastline_web_cmake "$1" "$2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
}

# Sounds are WAV; OGG goes through the bundled stb_vorbis. Nothing else is built in.
blastline_web_build_libsdl2-mixer() {
  blastline_web_cmake "$1" "$2" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
    -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2_DIR="$BLASTLINE_WEB_PREFIX/lib/cmake/SDL2"
}

# Builds every library that is missing or whose source version or build recipe changed.
blastline_web_build_dependencies() {
  BLASTLINE_WEB_JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  local package source stamp version wanted
  mkdir -p "$BLASTLINE_WEB_CACHE/stamps" "$BLASTLINE_WEB_CACHE/build"
  for package in "${BLASTLINE_WEB_SOURCES[@]}"; do
    stamp="$BLASTLINE_WEB_CACHE/stamps/$package"
    # The version apt would unpack now, so a Debian security update rebuilds the library.
    version="$(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -V | tail -1)"
    if [[ -z "$version" ]]; then
      echo "error: apt knows no source package $package (deb-src entries missing?)" >&2
      return 1
    fi
    wanted="$version $(declare -f "blastline_web_build_$package" blastline_web_cmake | sha256sum | cut -c1-16)"
    [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]] && continue
    source="$(blastline_web_source "$package" "$version")"
    echo "web setup: building $package from $(basename "$source")"
    rm -rf "$BLASTLINE_WEB_CACHE/build/$package"
    # In a background subshell so that `set -e` holds inside the recipe (it is off in any
    # command whose status is tested).
    ("blastline_web_build_$package" "$source" "$BLASTLINE_WEB_CACHE/build/$package") &
    if ! wait $!; then
      echo "error: building $package for the web failed; see $BLASTLINE_WEB_CACHE/build/$package.log" >&2
      return 1
    fi
    echo "$wanted" > "$stamp"
  done
}

blastline_web_setup() {
  blastline_web_install_packages
  blastline_web_environment
  blastline_web_add_deb_src
  blastline_web_build_dependencies
}

# blastline_web_build_game BUILD_DIR: configures and builds the game with emscripten into
# BUILD_DIR (after blastline_web_setup).
blastline_web_build_game() {
  local build_dir="$1"
  emcmake cmake -S "$BLASTLINE_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBLASTLINE_WEB_PREFIX="$BLASTLINE_WEB_PREFIX" > /dev/null
  cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}
