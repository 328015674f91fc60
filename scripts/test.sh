#!/usr/bin/env bash
# Installs what is missing, builds the optimised build (gcc) and the sanitizer build (clang, with the fuzz
# targets), and runs every test in both; the fuzz targets run briefly as tests of the sanitizer build.
# Then the threaded tests (the service's, the engine's picture loader) once more under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/check-format.sh

jobs=$(nproc)
for preset in dev asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

export SDL_VIDEODRIVER=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for preset in dev asan; do
  echo "== tests: $preset"
  ctest --preset "$preset" -j "$jobs"
done

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "== tests: tsan (label threads)"
ctest --preset tsan -j "$jobs"
