#!/bin/bash
# aki-batch on an archive of DECKS folders (default 10,000), each a deck of 10 cases of
# 99 stations (bench/make_deck.py 10) beside the report aki writes for it: the batch's
# wall time against the sum of single aki runs divided by the cores, and against find
# | xargs -P running aki in a copy of each folder; the batch's peak memory at 1,000 and
# at DECKS decks.
# Usage: bench/batch.sh [AKI] [AKI_BATCH] [DECKS]
set -euo pipefail
aki=$(realpath "${1:-build/aki}")
batch=$(realpath "${2:-build/aki-batch}")
decks=${3:-10000}
cores=$(nproc)
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/make_deck.py" 10 "$work/AKI.DAT"
(cd "$work" && "$aki" >/dev/null)
make_archive() {  # make_archive DIR COUNT
  python3 - "$1" "$2" "$work/AKI.DAT" "$work/AKI.OUT" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
deck, report = open(sys.argv[3], "rb").read(), open(sys.argv[4], "rb").read()
for k in range(count):
    folder = os.path.join(root, f"{k // 100:03}", f"reach-{k:05}")
    os.makedirs(folder)
    open(os.path.join(folder, "AKI.DAT"), "wb").write(deck)
    open(os.path.join(folder, "AKI.OUT"), "wb").write(report)
PY
}
make_archive "$work/archive" "$decks"
make_archive "$work/archive-1000" 1000
seconds() { local start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc; }

# The sum of single runs: aki run alone, one run after another, on the same deck in one
# folder (every deck of the archive is this deck), SAMPLE times and scaled to DECKS.
sample=$(( decks < 2000 ? decks : 2000 ))
mkdir "$work/single" && cp "$work/AKI.DAT" "$work/single/"
sample_wall=$(seconds bash -c 'cd "$1"; for ((k = 0; k < $2; k++)); do "$3" >/dev/null; done' _ "$work/single" "$sample" "$aki")
single_sum=$(echo "scale=3; $sample_wall * $decks / $sample" | bc)
floor=$(echo "scale=3; $single_sum / $cores" | bc)

batch_wall=$(seconds "$batch" run --out "$work/out" --json "$work/summary.json" "$work/archive")
rm -rf "$work/out"
xargs_wall=$(seconds bash -c '
  find "$1" -name AKI.DAT -print0 | xargs -0 -P"$3" -n1 sh -c "
    d=\$(mktemp -d -p \"$2\"); cp \"\$(dirname \"\$0\")\"/* \"\$d\"/; (cd \"\$d\" && \"$4\" >/dev/null); rm -rf \"\$d\"
  "' _ "$work/archive" "$work" "$cores" "$aki")

peak() {  # peak RSS in KiB of a batch over the archive
  /usr/bin/time -f %M -o "$work/rss" "$batch" run --out "$work/out-rss" --json "$work/rss.json" "$1" >/dev/null 2>&1 || true
  rm -rf "$work/out-rss"
  tail -n 1 "$work/rss"
}
rss_1000=$(peak "$work/archive-1000")
rss_all=$(peak "$work/archive")

printf 'decks %d, cores %d\n' "$decks" "$cores"
printf '%-34s %9s s\n' "sum of single aki runs" "$single_sum" \
  "the sum / cores" "$floor" "aki-batch run" "$batch_wall" "find | xargs -P$cores aki in copies" "$xargs_wall"
printf 'aki-batch / (sum / cores): %s\n' "$(echo "scale=2; $batch_wall / $floor" | bc)"
printf 'peak RSS of aki-batch: %s KiB at 1000 decks, %s KiB at %d decks\n' "$rss_1000" "$rss_all" "$decks"
