#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora, fuzz/seeds/TARGET/, as committed:
# small inputs of the project's own, each made to reach one corner of its
# target. Run it after changing a target's input format, and commit what
# it writes. Each target's source says how it reads its input.
set -euo pipefail
cd "$(dirname "$0")/seeds"

# printf's escapes into fuzz/seeds/$target/$name.
seed() {
  local name=$1
  shift
  printf "$@" >"$target/$name"
}

target=gouraud  # nine little-endian int32: X1 X2 X3, Y1 Y2 Y3, K1 K2 K3
mkdir -p "$target"
corners() {
  local name=$1 v
  shift
  for v in "$@"; do
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
  done >"$target/$name"
}
#       X1     X2     X3     Y1     Y2     Y3     K1  K2   K3
corners covers -1000  2000   500 -1000  -1000  3000    0 255 128
corners behind   100   200 65535    50     60 65535    0 255 128
corners collinear  0    33   100     0     50   151    0   0   0
corners leftclip -100   50  -100     0      0     1    0 255   0

target=key_files  # a byte for the reader's pieces, then the text
mkdir -p "$target"
seed saved_session '\x00# velmic-a: the keys of a session, FRAME:SCANCODE a line (the frame during which\n# the key was typed, from 1; its BIOS scan code in hex). Replay: --keys @FILE\n3:4B\n3:4D\n9:48\n# ended from outside\n12:01\n12:50\n'
seed blanks_comments_crlf '\x05  1:4d   # Right\r\n\t\n7:01'
seed key_list '\x00%s' '1:4B,5:4b,5:4D,9:48,12:50,12:01,20:4E,1000000000000:ff'
seed bad_scan_code '\x03%s' $'1:4B\n2:4\n'
seed decreasing '\x00%s' $'5:4B\n4:4D\n'
seed comments_without_blank '\x01%s' $'#1:4B\n1:4B #x\n1:4B#\n'
seed frames_out_of_range '\x00%s' $'18446744073709551616:4B\n1000000000001:4B\n0:4B\n'
# A line of exactly the limit (4096 bytes), and one a byte longer.
seed line_at_the_limit '\x00%s' $'1:4B\n#'"$(printf 'x%.0s' $(seq 4095))"$'\n2:4D\n'
seed line_one_past_the_limit '\x40%s' $'1:4B\n '"$(printf ' %.0s' $(seq 4096))"$'2:4D\n'

target=command_line  # arguments separated by NUL bytes
mkdir -p "$target"
# The arguments given, a NUL between each two.
args() {
  local name=$1 a first=1
  shift
  for a in "$@"; do
    [ $first = 1 ] || printf '\0'
    printf '%s' "$a"
    first=0
  done >"$target/$name"
}
args headless_run --headless --frames 300 --keys 3:4B,5:4D,9:01 --dump out.raw
args terminal_with_key_file --terminal --keys=@k --save-keys=s.keys --record r.gif
args window_screenshot --screenshot shot.png --screenshot-frame 75 --frames 100 --fullscreen --display-rate
args bad_key_file --keys @bad
args key_file_without_keys --keys @none --help
args help -h
args two_outputs_one_file --dump x --record x
args excluded --vga-timing --display-rate --headless
args junk --frames 1000000000001 $'--d\xc3\xbcmp' $'\x1b[2J'
args after_the_last_frame --screenshot-frame=5 --frames=4 $'--screenshot=\xc5\xbc\xc3\xb3\xc5\x82w.png'
args sizes_and_version --capture-4-3 2 --window-size 1280x960 --version
args sizes_out_of_range --window-size=0x5 --capture-4-3=9

target=page_address  # the address's search part, then after a NUL a key file
mkdir -p "$target"
seed test_run '%s' '?variant=b&timing=vga&frames=300&keys=3:4B,5:4B,5:4D,9:48,12:50,12:01&checksums=1'
seed paused '%s' '?variant=b&keys=3:4B&pause=75'
seed headless '%s' 'timing=none&frames=1000'
seed escape_in_a_key '%s' '?keys=1:%1b%5b2J'
seed frame_zero '%s' '?frames=0&&frame=10'
seed twice '%s' '?variant=A&variant=b'
seed pause_zero '%s' '?pause=0'
seed escapes '%s' '?keys=1%3A4b%2C2:4d+&timing=%'
seed control_characters '%s' '?%00=%0a&unknown'
seed frame_limits '%s' '?frames=1000000000000&pause=1000000000001'
seed with_a_key_file '%s\0%s' '?variant=b&keys=1:4B' $'# k\n2:4D\n'
seed with_a_bad_key_file '%s\0%s' '?frames=10' $'2:4D\n1:4B\n'

target=terminal_keys  # steps: a header byte (bit 7 set: the timer; else 1 + bits 0..3 bytes read), bits 4..6 a gap
mkdir -p "$target"
seed arrows '\x03\x1bOD\x03\x1bOC\x03\x1b[A\x03\x1b[B'
seed keypad '\x03\x1bOk\x03\x1bOm\x03\x1bOt\x03\x1bOx\x03\x1bOr\x03\x1bOv\x03\x1bO5D'
seed esc_then_the_timer '\x00\x1b\xe0'
seed esc_left_behind_a_key '\x00\x1b\x42[A\x1b\xc0\x11[B\xe0'
seed modifiers '\x05\x1b[1;5D\x05\x1b[1;9D\x05\x1b[1;2A\x05\x1b[3;5~\x04\x1b[24~'
seed kitty_and_xterm_codes '\x07\x1b[57441u\x0a\x1b[57442;5u\x0c\x1b[27;5;97~'
seed bytes '\x00a\x00Q\x01\x01\x1d\x03\r\t\x7f\x00\x00'
seed utf8 '\x01\xc3\xa9\x00\xe2\x10\x82\xac'
seed long_sequence '\x0f\x1b[11111111111111\x0f1111111111111111\x02;5D'
seed alt_keys '\x01\x1b\x1b\xe0\x01\x1bx\x80'

# The encoders: a byte for the capture's size (0: the screen's, 0Fh: 4:3 at
# 320 x 240, 3Fh: at 640 x 480), then a picture script (pictures.h).
target=gif
mkdir -p "$target"
seed one_frame '\x00\x06\x00'
seed one_frame_four_times '\x00\x06\x03'
seed moving_rectangle '\x00\x00\x0a\x00\x0a\x1e\x00\x1e\x05\x06\x00\x00\x14\x00\x0a\x1e\x00\x1e\x06\x06\x00\x00\x1e\x00\x0a\x1e\x00\x1e\x07\x06\x01'
seed moving_rectangle_at_4_3 '\x0f\x00\x0a\x00\x0a\x1e\x00\x1e\x05\x06\x00\x00\x14\x00\x0a\x1e\x00\x1e\x06\x06\x00\x00\x1e\x00\x0a\x1e\x00\x1e\x07\x06\x01'
seed noise_whole_screen '\x00\x01\x00\x00\x00\x3f\x01\xc7\x07\xff\x06\x00\x03\x05\x05\x09\x06\x00'
seed all_256_colours '\x00\x02\x00\x00\x00\x3f\x01\xc7\x00\x06\x00\x03\x10\x00\x10\x00\x06\x00\x00\x00\x00\x00\xff\x00\x0f\x01\x06\x00'
seed palette_changes '\x00\x00\x20\x00\x20\x40\x00\x40\x09\x06\x00\x04\x09\x3f\x00\x00\x06\x00\x05\x07\x06\x01'
seed palette_changes_at_twice_4_3 '\x3f\x00\x20\x00\x20\x40\x00\x40\x09\x06\x00\x04\x09\x3f\x00\x00\x06\x00\x05\x07\x06\x01'
seed back_to_the_frame_before '\x00\x06\x00\x03\x05\x00\x05\x01\x06\x00\x03\x05\x00\x05\x00\x06\x00'
seed few_colours_noise '\x00\x01\x00\x00\x00\x3f\x01\xc7\x2a\x0f\x06\x00\x01\x10\x00\x10\x20\x00\x20\x2b\x0f\x06\x00'

target=png
mkdir -p "$target"
seed cleared_screen '\x00'
seed noise_whole_screen '\x00\x01\x00\x00\x00\x3f\x01\xc7\x07\xff\x06\x00\x03\x05\x05\x09\x06\x00'
seed noise_at_4_3 '\x0f\x01\x00\x00\x00\x3f\x01\xc7\x07\xff\x06\x00\x03\x05\x05\x09\x06\x00'
seed all_256_colours '\x00\x02\x00\x00\x00\x3f\x01\xc7\x00\x06\x00\x03\x10\x00\x10\x00\x06\x00\x00\x00\x00\x00\xff\x00\x0f\x01\x06\x00'
seed all_256_colours_at_twice_4_3 '\x3f\x02\x00\x00\x00\x3f\x01\xc7\x00\x06\x00\x03\x10\x00\x10\x00\x06\x00\x00\x00\x00\x00\xff\x00\x0f\x01\x06\x00'
seed palette_changes '\x00\x00\x20\x00\x20\x40\x00\x40\x09\x06\x00\x04\x09\x3f\x00\x00\x06\x00\x05\x07\x06\x01'
seed few_colours_noise '\x00\x01\x00\x00\x00\x3f\x01\xc7\x2a\x0f\x06\x00\x01\x10\x00\x10\x20\x00\x20\x2b\x0f\x06\x00'
