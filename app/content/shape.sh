#!/usr/bin/env bash
# Regenerates the presentation-form copies (*.pf.txt) of the plain Thai sources (*.th.txt).
# Usage: app/content/shape.sh [path/to/thai-shape]   (default: the dev build's)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tool="${1:-$here/../../build/dev/tools/thai-shape/thai-shape}"
[ -x "$tool" ] || { echo "thai-shape not found at $tool (build it first)" >&2; exit 1; }
for src in "$here"/*.th.txt; do
  out="${src%.th.txt}.pf.txt"
  # The sources hold symbols such as ®, which must not be read as TIS-620 bytes.
  "$tool" --keep-symbols < "$src" > "$out.tmp"
  mv "$out.tmp" "$out"
done
