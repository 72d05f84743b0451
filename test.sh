#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test under CTest.
# SANITIZE=1 ./test.sh does the same with AddressSanitizer and UBSan in build-sanitize/.
# CLANG=1 ./test.sh builds with Clang 14 instead of GCC, in build-clang/ (build-clang-sanitize/
# with SANITIZE=1), as phone toolchains compile with Clang. Then each fuzz target runs for a few
# seconds (tools/fuzz.sh), and, where emscripten is installed, the web build's smoke test.
# ./test.sh --no-web leaves the web smoke test out (minutes of headless Chromium on a shared
# machine); .ci/run always runs it.
set -euo pipefail
web=1
for arg in "$@"; do
  case "$arg" in
    --no-web) web=0 ;;
    *)
      echo "test.sh: unknown argument \"$arg\" (the only one is --no-web)" >&2
      exit 2
      ;;
  esac
done
# shellcheck source=tools/setup.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/tools/setup.sh"

blastline_install_packages
blastline_install_ajv
build_dir="$BLASTLINE_ROOT/build"
compiler=()
if [[ "${CLANG:-0}" == 1 ]]; then
  build_dir+="-clang"
  compiler=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
fi
sanitize=OFF
if [[ "${SANITIZE:-0}" == 1 ]]; then
  build_dir+="-sanitize"
  sanitize=ON
  # The slow unwinder walks through the unloaded GL driver's frames, so the suppressions can
  # match the libraries that called it. Options already set by the caller come last and win.
  export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  # That unwinder deadlocks inside the code llvmpipe compiles at run time (it has no unwind
  # tables), so every process of the run, the game binaries the tests start included, draws
  # with softpipe, which compiles nothing.
  export GALLIUM_DRIVER="${GALLIUM_DRIVER:-softpipe}"
  export LSAN_OPTIONS="suppressions=$BLASTLINE_ROOT/tools/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi
blastline_configure "$build_dir" "${compiler[@]}" -DBLASTLINE_SANITIZE="$sanitize"
blastline_build "$build_dir"

# The run ends with one line per part, so its outcome is the last thing on the screen.
summary=()
print_summary() {
  echo
  printf 'summary: %s\n' "${summary[@]}"
}
ctest_log="$build_dir/ctest.log"
ctest_status=0
# Exported, so a test that starts workers of its own (BalanceTest) takes its share of the cores.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error \
  -j "$CTEST_PARALLEL_LEVEL" 2>&1 | tee "$ctest_log" || ctest_status=$?
summary+=("tests in $(basename "$build_dir"): $(grep -E '^[0-9]+% tests passed' "$ctest_log" |
  tail -n 1 || echo "ctest did not finish (exit $ctest_status)")")
if [[ $ctest_status -ne 0 ]]; then
  print_summary
  exit 1
fi

# Every fuzz target for a few seconds (tools/fuzz.sh builds them in build-fuzz/), so input that
# crashes a parser or the content loader fails the run. They need Clang 14's libFuzzer runtime,
# which the package list brings; the sanitizer run leaves them to the plain one.
if [[ "${SANITIZE:-0}" != 1 ]] && command -v clang++-14 > /dev/null 2>&1 &&
  dpkg-query -W -f='${db:Status-Abbrev}' libclang-rt-14-dev 2>/dev/null | grep -q '^ii'; then
  fuzz_log="$BLASTLINE_ROOT/build-fuzz/fuzz.log"
  mkdir -p "$(dirname "$fuzz_log")"
  fuzz_status=0
  "$BLASTLINE_ROOT/tools/fuzz.sh" all 5 --seeds-only 2>&1 | tee "$fuzz_log" || fuzz_status=$?
  summary+=("$(tail -n 1 "$fuzz_log")")
  if [[ $fuzz_status -ne 0 ]]; then
    print_summary
    exit 1
  fi
fi

# The web build's smoke test (web/smoke_test.mjs: headless Chromium plays the page), once per CI
# run: with GCC, not again with Clang or the sanitizers. It needs emscripten, which
# `./web.sh --setup-only` installs.
if [[ "${CLANG:-0}" != 1 && "${SANITIZE:-0}" != 1 ]]; then
  if [[ $web == 0 ]]; then
    summary+=("web smoke test skipped (--no-web); ./test.sh without it runs it")
  elif command -v emcc > /dev/null 2>&1; then
    web_log="$BLASTLINE_ROOT/build-web/smoke.log"
    mkdir -p "$(dirname "$web_log")"
    web_status=0
    { "$BLASTLINE_ROOT/web.sh" &&
      node "$BLASTLINE_ROOT/web/smoke_test.mjs" "$BLASTLINE_ROOT/build-web"; } 2>&1 |
      tee "$web_log" || web_status=$?
    summary+=("$(grep -E '^web smoke: ' "$web_log" | tail -n 1 ||
      echo "web smoke: did not finish (exit $web_status)")")
    if [[ $web_status -ne 0 ]]; then
      print_summary
      exit 1
    fi
  else
    summary+=("web smoke test skipped: emscripten is not installed (./web.sh --setup-only installs it)")
  fi
fi
print_summary
