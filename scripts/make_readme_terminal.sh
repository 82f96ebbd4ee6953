#!/usr/bin/env bash
# Runs variant A in a 100 x 30 tmux pane, takes the pane's cells with their
# colours (capture-pane -e) a second in, and paints them into
# docs/velmic-a-terminal.png for the README: each cell 8 x 16 pixels, a half
# block's upper half in its foreground colour, the rest in its background.
# VELMIC_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/need.sh "${BUILD_PACKAGES[@]}" tmux imagemagick python3
build_dir=${VELMIC_BUILD_DIR:-build}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" --target velmic-a >/dev/null
socket="velmic-readme-$$"
work=$(mktemp -d)
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
# A few steps of the light to the left, so that its marker is off the centre.
env -u TMUX tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 \
  "COLORTERM=truecolor $(printf %q "$PWD/$build_dir/velmic-a") --terminal --keys 1:4B,2:4B,3:4B,4:4B,5:4B,6:4B,7:4B,8:4B; sleep 60"
sleep 1.2
tmux -L "$socket" capture-pane -p -e -N > "$work/cells.txt"
tmux -L "$socket" send-keys q
python3 - "$work/cells.txt" "$work/cells.ppm" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read().rstrip("\n").split("\n")
CW, CH = 8, 16
rows = []
for line in text:
    fg = bg = (0, 0, 0)
    cells = []
    for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
        if token.startswith("\x1b["):
            p = [int(x or 0) for x in token[2:-1].split(";")]
            i = 0
            while i < len(p):
                if p[i] in (38, 48) and i + 4 < len(p) and p[i + 1] == 2:
                    colour = tuple(p[i + 2:i + 5])
                    if p[i] == 38: fg = colour
                    else: bg = colour
                    i += 5
                    continue
                if p[i] == 0: fg = bg = (0, 0, 0)
                i += 1
        else:
            cells.append((fg if token == "\u2580" else bg, bg))
    rows.append(cells)
width = max(len(r) for r in rows) * CW
out = bytearray()
for cells in rows:
    for y in range(CH):
        line = bytearray()
        for top, bottom in cells:
            line += bytes(top if y < CH // 2 else bottom) * CW
        out += line + bytes(3 * width - len(line))
open(sys.argv[2], "wb").write(b"P6 %d %d 255\n" % (width, len(rows) * CH) + out)
PY
mkdir -p docs
convert "$work/cells.ppm" docs/velmic-a-terminal.png
echo "docs/velmic-a-terminal.png: $(stat -c %s docs/velmic-a-terminal.png) bytes"
