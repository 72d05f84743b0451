#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly + WebGL 2) into build-web/: index.html, the
# service worker and manifest, blastline.js/.wasm and the packed content (blastline.data).
#   ./web.sh                  installs what is missing, builds the libraries once, builds the game
#   ./web.sh --serve [PORT]   the same, then serves build-web/ on http://127.0.0.1:PORT/ (8080)
#   ./web.sh --setup-only     installs and builds the libraries only (CI, the smoke test)
set -euo pipefail
# shellcheck source=tools/setup.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/tools/setup.sh"
# shellcheck source=tools/web_setup.sh
source "$BLASTLINE_ROOT/tools/web_setup.sh"

serve=0
port=8080
setup_only=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --serve)
      serve=1
      if [[ $# -gt 1 && "$2" =~ ^[0-9]+$ ]]; then
        port="$2"
        shift
      fi
      ;;
    --setup-only) setup_only=1 ;;
    -h | --help)
      sed -n '2,6s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
      exit 0
      ;;
    *)
      echo "web.sh: unknown argument \"$1\" (see ./web.sh --help)" >&2
      exit 2
      ;;
  esac
  shift
done

blastline_install_packages
blastline_web_setup
[[ $setup_only == 1 ]] && exit 0
blastline_web_build_game "$BLASTLINE_ROOT/build-web"
if [[ $serve == 1 ]]; then
  exec python3 "$BLASTLINE_ROOT/web/serve.py" --port "$port" "$BLASTLINE_ROOT/build-web"
fi
echo "web build ready in build-web/ (serve it with ./web.sh --serve)"
