#!/usr/bin/env bash
# tools/fuzz.sh TARGET SECONDS [--seeds-only]: runs one libFuzzer target for SECONDS; "all" runs
# each in turn. --seeds-only starts from the seeds alone, in a corpus thrown away afterwards, so
# the run stays as short as asked however large the kept corpus has grown (test.sh uses it).
# The targets are built with Clang 14, AddressSanitizer and UBSan in build-fuzz/
# (-DBLASTLINE_FUZZ=ON). Each starts from its corpus in build-fuzz/corpus/TARGET/ and the seeds:
# the shipped content and the test data of what it reads, plus fuzz/seeds/TARGET/. The content
# loader gets a dictionary of every key and name of the content schema, written by the game
# itself. A finding ends the run non-zero with its input in build-fuzz/findings/. Each target's
# own output goes to build-fuzz/logs/TARGET.log; the console gets one line per target (and the
# log's end when it found something).
set -euo pipefail
# shellcheck source=tools/setup.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/setup.sh"

targets=(content_loader input_script store_value remote_config_reply vast cross_promotion
  vast_chain untrusted_picture content_picture video_open)
run=()
for target in "${targets[@]}"; do
  [[ "${1:-}" == all || "${1:-}" == "$target" ]] && run+=("$target")
done
seeds_only=0
[[ $# -eq 3 && "$3" == --seeds-only ]] && seeds_only=1
if [[ ($# -ne 2 && $seeds_only -eq 0) || ${#run[@]} -eq 0 || ! "$2" =~ ^[0-9]+$ ||
  "$2" -lt 1 ]]; then
  echo "usage: tools/fuzz.sh TARGET|all SECONDS [--seeds-only]   (targets: ${targets[*]})" >&2
  exit 2
fi
seconds="$2"
root="$BLASTLINE_ROOT"
build_dir="$root/build-fuzz"

# The game's own schema run (a build step) and the dictionary's are not fuzzing: no leak report.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
blastline_configure "$build_dir" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBLASTLINE_FUZZ=ON -DBLASTLINE_TESTS=OFF > /dev/null
blastline_build "$build_dir" --target fuzz_targets blastline

dictionary="$build_dir/fuzz/content.dict"
python3 - "$build_dir/schema/object.schema.json" "$dictionary" <<'PYTHON'
import json, sys
words = set()
def walk(node):
    if isinstance(node, dict):
        for key, value in node.items():
            if key == "properties" and isinstance(value, dict):
                words.update(value)
            if key in ("const", "enum"):
                for word in value if isinstance(value, list) else [value]:
                    if isinstance(word, str):
                        words.add(word)
            walk(value)
    elif isinstance(node, list):
        for item in node:
            walk(item)
walk(json.load(open(sys.argv[1])))
with open(sys.argv[2], "w") as out:
    for word in sorted(words):
        out.write(json.dumps(json.dumps(word)) + "\n")
PYTHON

seeds() {
  case "$1" in
    content_loader) echo "$root/content/scenes $root/content/prefabs $root/content/levels $root/tests/data/content" ;;
    input_script) echo "$root/tests/data/scripts $root/bench/data" ;;
    remote_config_reply) echo "$root/fuzz/seeds/remote_config_reply $root/content/settings" ;;
    vast) echo "$root/content/ads" ;;
    vast_chain) echo "$root/fuzz/seeds/vast_chain" ;;
    untrusted_picture) echo "$root/fuzz/seeds/untrusted_picture $root/tests/data/pictures" ;;
    content_picture) echo "$root/content/textures $root/tests/data/pictures" ;;
    video_open) echo "$root/fuzz/seeds/video_open" ;;
    *) echo "$root/fuzz/seeds/$1" ;;
  esac
}

unset ASAN_OPTIONS
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
mkdir -p "$build_dir/findings" "$build_dir/logs"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/blastline-fuzz-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
for target in "${run[@]}"; do
  corpus="$build_dir/corpus/$target"
  [[ $seeds_only -eq 1 ]] && corpus="$scratch/$target"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build_dir/findings/$target-")
  [[ "$target" == content_loader ]] && options+=(-dict="$dictionary")
  log="$build_dir/logs/$target.log"
  status=0
  # shellcheck disable=SC2046
  "$build_dir/fuzz/$target" "${options[@]}" "$corpus" $(seeds "$target") > "$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [[ $status -ne 0 ]]; then
    tail -n 40 "$log"
    echo "fuzz: $target FOUND A FAULT after ${seconds}s (exit $status; input in" \
      "$build_dir/findings/, output in $log)"
    exit 1
  fi
  echo "fuzz: $target ${seconds}s, ${runs:-?} runs, no finding"
done
echo "fuzz: ${#run[@]} targets, ${seconds}s each, no finding"
