#!/usr/bin/env bash
# Installs what is missing, builds the game, and runs it: ./run.sh [blastline arguments...]
set -euo pipefail
# shellcheck source=tools/setup.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/tools/setup.sh"

blastline_install_packages
blastline_configure "$BLASTLINE_ROOT/build"
blastline_build "$BLASTLINE_ROOT/build" --target blastline
exec "$BLASTLINE_ROOT/build/blastline" "$@"
