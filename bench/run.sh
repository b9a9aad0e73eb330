#!/bin/sh
# Whole-run benchmark of aki on large decks, beside the floor of the same bytes moved
# through 1024-byte reads and writes.
#
#   bench/run.sh [AKI] [WORKDIR]
#
# AKI is the program to measure (default build/aki), WORKDIR where the decks and
# reports go (default a new directory under /tmp; it needs about 300 MB). CASES
# (default "200 2000 20000") and RUNS (default 10) may be set in the environment.
#
# For each deck size hyperfine measures, in one invocation, three commands:
#   aki                                     with AKI.OUT removed before each run
#   dd of the deck to /dev/null, bs=1024    the read floor
#   dd of a file as large as the report into a new file, bs=1024   the write floor
# The floor is the sum of the two dd medians. Peak resident memory is the largest
# maximum RSS of three runs under /usr/bin/time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
aki=$(realpath "${1:-build/aki}")
work=${2:-$(mktemp -d /tmp/aki-bench.XXXXXX)}
cases_list=${CASES:-"200 2000 20000"}
runs=${RUNS:-10}

for tool in hyperfine python3 /usr/bin/time dd; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: $tool is needed" >&2; exit 2; }
done
[ -x "$aki" ] || { echo "run.sh: no program at $aki" >&2; exit 2; }
mkdir -p "$work"

results="$work/results.txt"
: >"$results"
for cases in $cases_list; do
    dir="$work/cases-$cases"
    mkdir -p "$dir"
    cd "$dir"
    python3 "$here/make_deck.py" "$cases" AKI.DAT
    rm -f AKI.OUT
    "$aki" >/dev/null
    # A file as large as the report, for the write floor.
    cp AKI.OUT report-sized.bin
    hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json timings.json \
        --prepare 'rm -f AKI.OUT' "$aki" \
        --prepare 'true' 'dd if=AKI.DAT of=/dev/null bs=1024 status=none' \
        --prepare 'rm -f floor.out' 'dd if=report-sized.bin of=floor.out bs=1024 status=none' \
        >hyperfine.txt
    rss=0
    for _ in 1 2 3; do
        rm -f AKI.OUT
        kib=$(/usr/bin/time -f '%M' "$aki" 2>&1 >/dev/null | tail -n 1)
        if [ "$kib" -gt "$rss" ]; then rss=$kib; fi
    done
    echo "$cases $(stat -c %s AKI.DAT) $(stat -c %s AKI.OUT) $rss $dir/timings.json" >>"$results"
    rm -f floor.out
done

python3 - "$results" <<'EOF'
import json, sys

rows = [line.split() for line in open(sys.argv[1])]
print(f"| cases | deck MB | report MB | aki median ms | ns per station row | "
      f"dd floor ms (read + write) | aki / floor | peak RSS KiB |")
print("|---:|---:|---:|---:|---:|---:|---:|---:|")
for cases, deck, report, rss, timings in rows:
    medians = [r["median"] for r in json.load(open(timings))["results"]]
    aki, read_floor, write_floor = medians
    floor = read_floor + write_floor
    per_row = aki / (int(cases) * 99) * 1e9
    print(f"| {cases} | {int(deck) / 1e6:.2f} | {int(report) / 1e6:.2f} | {aki * 1e3:.1f} | {per_row:.0f} | "
          f"{floor * 1e3:.1f} ({read_floor * 1e3:.1f} + {write_floor * 1e3:.1f}) | {aki / floor:.2f} | {rss} |")
EOF
echo "(hyperfine output and JSON timings under $work)"
