#!/bin/bash
# Peak RSS and wall time of aki-deck's streaming commands beside aki on the same decks,
# and on an endless input (/dev/zero) up to aki-deck's record limit.
# Usage: bench/tools.sh [AKI] [AKI_DECK] [DECK_DIR]   (decks bench-200/2000/20000.DAT,
# made by bench/make_deck.py when absent)
set -euo pipefail
aki=$(realpath "${1:-build/aki}")
deck_tool=$(realpath "${2:-build/aki-deck}")
decks=${3:-/work/decks}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
measure() {  # prints "seconds KiB" of the command's best of three wall times, largest RSS
  local best="" rss=0
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r t m < <(tail -n 1 "$work/time")  # after "Command exited with non-zero status"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$best $rss"
}
printf '%-8s %-15s %9s %9s %8s %8s\n' cases command wall_s rss_KiB x_aki_t rss_MiB
for cases in 200 2000 20000; do
  deck="$decks/bench-$cases.DAT"
  [ -f "$deck" ] || { deck="$work/bench-$cases.DAT"; python3 "$here/make_deck.py" "$cases" "$deck"; }
  mkdir -p "$work/run" && cp "$deck" "$work/run/AKI.DAT"
  read -r at am < <(cd "$work/run" && measure "$aki")
  printf '%-8s %-15s %9s %9s %8s %8.1f\n' "$cases" aki "$at" "$am" 1.00 "$(awk "BEGIN{print $am/1024}")"
  for command in "check --brief" "check" "check --json" "to-json"; do
    # shellcheck disable=SC2086
    read -r t m < <(measure "$deck_tool" $command "$deck")
    printf '%-8s %-15s %9s %9s %8.2f %8.1f\n' "$cases" "$command" "$t" "$m" "$(awk "BEGIN{print $t/($at>0?$at:0.01)}")" \
      "$(awk "BEGIN{print $m/1024}")"
  done
done
for command in "check --brief" "check" "check --json" "to-json"; do
  # shellcheck disable=SC2086
  read -r t m < <(measure "$deck_tool" $command /dev/zero)
  printf '%-8s %-15s %9s %9s %8s %8.1f\n' endless "$command" "$t" "$m" - "$(awk "BEGIN{print $m/1024}")"
done
