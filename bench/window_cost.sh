#!/usr/bin/env bash
# The window's cost of presenting: CPU per frame of velmic and of the X
# server, under Xvfb, at the VGA's 70 Hz, for one or more builds side by
# side (runs alternate, each build's lowest figure is kept). Each figure is
# the difference between a run of 2N frames and one of N, so the start and
# the end (SDL, the X connection) fall out.
#   bench/window_cost.sh [--frames N] [--runs R] [--args "..."] PROGRAM...
set -euo pipefail
frames=700 runs=3 args=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --frames) frames=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --args) args=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--frames N] [--runs R] [--args ARGS] PROGRAM..." >&2; exit 2; }
ticks=$(getconf CLK_TCK)
x_cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The program's own CPU, user and system, in microseconds, from its rusage.
own_cpu_us() {
  python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
r = resource.getrusage(resource.RUSAGE_CHILDREN)
print(int((r.ru_utime + r.ru_stime) * 1e6))' "$@"
}
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
declare -A best_own best_x
for ((r = 0; r < runs; ++r)); do
  for program in "$@"; do
    x0=$(x_cpu $xvfb)
    # shellcheck disable=SC2086
    short=$(DISPLAY=$display own_cpu_us "$program" --frames "$frames" $args)
    x1=$(x_cpu $xvfb)
    # shellcheck disable=SC2086
    long=$(DISPLAY=$display own_cpu_us "$program" --frames $((2 * frames)) $args)
    x2=$(x_cpu $xvfb)
    own_us=$(( (long - short) / frames ))
    x_us=$(( ((x2 - x1) - (x1 - x0)) * 1000000 / ticks / frames ))
    [[ -z ${best_own[$program]:-} || $own_us -lt ${best_own[$program]} ]] && best_own[$program]=$own_us
    [[ -z ${best_x[$program]:-} || $x_us -lt ${best_x[$program]} ]] && best_x[$program]=$x_us
  done
done
printf '%-40s %12s %12s\n' program "own us/frame" "X us/frame"
for program in "$@"; do printf '%-40s %12s %12s\n' "$program" "${best_own[$program]}" "${best_x[$program]}"; done
