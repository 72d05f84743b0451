#!/usr/bin/env bash
# tools/sanitizer_suite.sh: the whole test suite under AddressSanitizer and UBSan, built with GCC
# (build-sanitize/) and then with Clang 14 (build-clang-sanitize/): SANITIZE=1 ./test.sh, then
# CLANG=1 SANITIZE=1 ./test.sh. Fails when either fails. Not part of .ci/run: on the two cores
# CI may have, its two sanitized builds and suites take longer than CI's run may; run it before
# landing a change to native code, input handling or threads. Each build and suite runs
# CMAKE_BUILD_PARALLEL_LEVEL / CTEST_PARALLEL_LEVEL jobs, as test.sh does.
set -euo pipefail
root="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
start=$SECONDS
SANITIZE=1 "$root/test.sh"
echo "sanitizer_suite: GCC done after $((SECONDS - start)) s"
CLANG=1 SANITIZE=1 "$root/test.sh"
echo "sanitizer_suite: GCC and Clang suites passed in $((SECONDS - start)) s"
