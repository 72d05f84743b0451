#!/usr/bin/env bash
# tools/sanitizer_soak.sh [SEEDS]: plays every shipped level to its end under AddressSanitizer
# and UBSan (the SANITIZE=1 build, build-sanitize/), with SEEDS seeds each (default 3): once with
# its winning input where the tests have one and once holding alone, which ends most levels in a
# loss. A sanitizer report, a crash, a failed exit or a level that does not end fails the run;
# the failing runs' output stays in the printed folder. Not part of CI: it takes a while.
# Runs CMAKE_BUILD_PARALLEL_LEVEL games at a time (default: one per core), as it builds.
set -euo pipefail
# shellcheck source=tools/setup.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/setup.sh"

seeds="${1:-3}"
if [[ ! "$seeds" =~ ^[0-9]+$ || "$seeds" -lt 1 ]]; then
  echo "usage: tools/sanitizer_soak.sh [SEEDS]" >&2
  exit 2
fi
root="$BLASTLINE_ROOT"
build_dir="$root/build-sanitize"
blastline_configure "$build_dir" -DBLASTLINE_SANITIZE=ON > /dev/null
blastline_build "$build_dir" --target blastline

# As test.sh runs the sanitizer build; every report ends the game with a failed exit.
export ASAN_OPTIONS="fast_unwind_on_malloc=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

work="$(mktemp -d "${TMPDIR:-/tmp}/blastline-sanitizer-soak-XXXXXX")"
# Holding from the start drives the whole road without steering.
echo '[{"t": 0.5, "type": "down", "x": 0.5, "y": 0.6}]' > "$work/hold.json"

# One game: theme, level, input script, seed. Prints one result line; fails on any fault.
play() {
  local theme="$1" level="$2" script="$3" seed="$4"
  local name
  name="t${theme}_l${level}-$(basename "$script" .json)-seed$seed"
  local data="$work/$name"
  mkdir -p "$data"
  local status=0
  # Two minutes of game time: every level ends well before.
  "$build_dir/blastline" --headless --level "$theme:$level" --input-script "$script" \
    --seed "$seed" --frames 7200 --data-dir "$data" > "$data/output.txt" 2>&1 || status=$?
  local ended
  ended="$(sqlite3 "$data/analytics.sqlite" \
    "select count(*) from events where name = 'ns_game_end_level'" 2>/dev/null || echo 0)"
  if [[ $status -ne 0 ]] || grep -qE "runtime error|Sanitizer" "$data/output.txt" ||
    [[ "$ended" != 1 ]]; then
    echo "FAIL $name (exit $status, level ends seen: $ended): $data/output.txt"
    return 1
  fi
  echo "ok   $name"
  rm -rf "$data"
}
export -f play
export build_dir work

runs=()
for file in "$root"/content/levels/t*_l*.json; do
  stem="$(basename "$file" .json)"
  theme="${stem#t}"
  theme="${theme%%_*}"
  level="${stem##*_l}"
  scripts=("$work/hold.json")
  [[ -f "$root/tests/data/scripts/${stem}_win.json" ]] &&
    scripts+=("$root/tests/data/scripts/${stem}_win.json")
  for script in "${scripts[@]}"; do
    for ((seed = 1; seed <= seeds; ++seed)); do
      runs+=("$theme $level $script $seed")
    done
  done
done

failed=0
printf '%s\n' "${runs[@]}" |
  xargs -P "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" -L 1 bash -c 'play "$@"' _ ||
  failed=1
if [[ $failed -ne 0 ]]; then
  echo "sanitizer_soak: a run failed; its output is under $work" >&2
  exit 1
fi
echo "sanitizer_soak: ${#runs[@]} runs, every level ended, no sanitizer report"
rm -rf "$work"
