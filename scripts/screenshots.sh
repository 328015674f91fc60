#!/usr/bin/env bash
# Remakes the README's screenshots (docs/screenshots, half size) by playing the headless tour against
# the reference service on a free loopback port, with a fresh app data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target soravahoro soravahoro-service sh_assets e2e_tests

work=$(mktemp -d -t soravahoro-shots.XXXXXX)
. scripts/loopback-service.sh
cleanup() {
  stop_reading_service
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
start_reading_service build/dev "$work"

sed 's/^shot \(.*\)$/shot \1 2/' scripts/tour.script >"$work/tour.script"
mkdir -p docs/screenshots
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/app" \
  --script "$work/tour.script" --shots docs/screenshots >/dev/null
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/couple" --script scripts/shots-couple.script --shots docs/screenshots >/dev/null
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/app" \
  --script scripts/shots-horoscope.script --shots docs/screenshots >/dev/null
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/app" --script scripts/shots-designer.script --shots docs/screenshots >/dev/null
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/app" --script scripts/shots-member.script --shots docs/screenshots >/dev/null
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/reader" --script scripts/shots-reader.script --shots docs/screenshots >/dev/null
cp "$work/reader/shared/soravahoro-1-1.png" docs/screenshots/shared-reading.png
# The service stops: the same app data opens without it.
stop_reading_service
SDL_VIDEODRIVER=offscreen build/dev/app/soravahoro --headless --host "$host" --data-dir "$work/app" --script scripts/shots-offline.script --shots docs/screenshots >/dev/null
# Waiting, failing with a retry and back over a picker: states a scripted service brings about, shot by
# the phone end-to-end tests.
SORAVAHORO_SHOTS="$(pwd)/docs/screenshots" SDL_VIDEODRIVER=offscreen build/dev/tests/e2e/e2e_tests \
  --gtest_filter='PhoneE2ETest.*' >"$work/phone-shots.log" 2>&1 || { cat "$work/phone-shots.log" >&2; exit 1; }
echo "screenshots: $(pwd)/docs/screenshots/"
