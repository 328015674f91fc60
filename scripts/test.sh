#!/usr/bin/env bash
# Installs what is missing, builds the optimised build (gcc), the sanitizer build (clang, with the fuzz
# targets) and the browser build (emscripten), and runs every test in the first two, then the threaded
# tests (the service's, the engine's picture loader) once more under ThreadSanitizer, then the browser
# tests in headless chromium; the fuzz targets run briefly as tests of the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/check-format.sh
python3 ./scripts/check-layers.py

jobs=$(nproc)
for preset in dev asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
# The browser build: emscripten, chromium and the libraries built for the browser (cached between runs).
./scripts/web-deps.sh
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"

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
echo "== tests: the browser build in chromium"
(cd tests/web && node --test --test-timeout=600000)
