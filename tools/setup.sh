# shellcheck shell=bash
# Shared setup for run.sh and test.sh (sourced, not run): installs the Debian packages the
# build and the tests need, then configures and builds a tree with CMake and Ninja.

BLASTLINE_ROOT="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"

# One build type for run.sh and test.sh, so switching between them in the same build/ tree
# does not rebuild everything.
BLASTLINE_BUILD_TYPE=RelWithDebInfo

BLASTLINE_PACKAGES=(
  # toolchain (Clang and its sanitizer runtimes for CLANG=1 ./test.sh)
  g++ clang-14 libclang-rt-14-dev cmake ninja-build pkg-config
  # libraries found by CMakeLists.txt
  libsdl2-dev libsdl2-mixer-dev libbullet-dev libepoxy-dev libglm-dev libstb-dev
  nlohmann-json3-dev libcurl4-openssl-dev libavformat-dev libavcodec-dev libswscale-dev
  libswresample-dev libavutil-dev libpugixml-dev libcli11-dev libfmt-dev libtinygltf-dev libsqlite3-dev
  libpng-dev libjpeg62-turbo-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # runtime data
  fonts-dejavu-core
  # Mesa GL/GLES through EGL for SDL's offscreen video driver (libegl-mesa0 is only a
  # recommendation of libegl1, so it is named here), and Xvfb for the x11 driver
  libgl1 libegl1 libegl-mesa0 libgles2 libgl1-mesa-dri xvfb xauth
  # test peers
  sqlite3 ffmpeg python3 ca-certificates
  # renders the balance report page in its test
  chromium
)

blastline_missing_packages() {
  local package
  for package in "${BLASTLINE_PACKAGES[@]}"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" != ii* ]]; then
      echo "$package"
    fi
  done
}

blastline_install_packages() {
  local missing
  mapfile -t missing < <(blastline_missing_packages)
  if [[ ${#missing[@]} -eq 0 ]]; then
    echo "setup: all ${#BLASTLINE_PACKAGES[@]} packages present"
    return 0
  fi
  local as_root=()
  if [[ $EUID -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: ${#missing[@]} packages are missing and installing them needs root," \
        "but this is not root and sudo is not available." >&2
      echo "Run as root, or install them first: ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "setup: installing ${#missing[@]} missing packages: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# The content schema test checks shipped content with ajv-cli, a JSON Schema validator from
# npm, installed into tools/ajv/ at the version its lock file pins.
blastline_install_ajv() {
  local folder="$BLASTLINE_ROOT/tools/ajv"
  [[ -x "$folder/node_modules/.bin/ajv" ]] && return 0
  if ! command -v npm >/dev/null 2>&1; then
    local as_root=()
    [[ $EUID -ne 0 ]] && as_root=(sudo)
    echo "setup: installing npm"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends npm
  fi
  echo "setup: installing ajv-cli into tools/ajv"
  npm ci --prefix "$folder" --no-audit --no-fund
}

# blastline_configure BUILD_DIR [cmake arguments...]
blastline_configure() {
  local build_dir="$1"
  shift
  cmake -S "$BLASTLINE_ROOT" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$BLASTLINE_BUILD_TYPE" "$@"
}

# blastline_build BUILD_DIR [cmake --build arguments...]
blastline_build() {
  local build_dir="$1"
  shift
  # CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs to run (as cmake --build itself
  # reads it); otherwise every core.
  cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
}
