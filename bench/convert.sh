#!/bin/sh
# aki-deck's conversions at size: wall time and peak resident memory of from-json on
# the JSON of decks of 200, 2,000 and 20,000 cases beside aki's own time on the deck it
# makes, of from-csv on a large station table, and of both on inputs without end until
# their bound stops them.
#
#   bench/convert.sh [BUILD] [WORKDIR]
#
# BUILD holds aki and aki-deck (default build), WORKDIR takes the decks and JSON
# (default a new directory under /tmp; about 250 MB). CASES (default "200 2000 20000")
# may be set in the environment. Each time is the best of three runs; memory is the
# maximum resident set size of /usr/bin/time (%M, KiB).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/aki-convert-bench.XXXXXX)}
cases_list=${CASES:-"200 2000 20000"}
aki="$build/aki"
deck="$build/aki-deck"
for tool in python3 /usr/bin/time; do
    command -v "$tool" >/dev/null 2>&1 || { echo "convert.sh: $tool is needed" >&2; exit 2; }
done
[ -x "$aki" ] && [ -x "$deck" ] || { echo "convert.sh: no aki and aki-deck in $build" >&2; exit 2; }
mkdir -p "$work"
work=$(cd "$work" && pwd)

# best "seconds KiB" of three runs of the command (run in the current directory); the
# command's status must be $1.
best() {
    expected=$1
    shift
    best_time=""
    best_rss=""
    for run in 1 2 3; do
        status=0
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" || status=$?
        if [ "$status" != "$expected" ]; then
            echo "convert.sh: $* ended with $status, not $expected:" >&2
            cat "$work/err.txt" >&2
            exit 1
        fi
        # A failing command's line "Command exited with non-zero status 1" comes first.
        read -r t m <<EOF_TIME
$(tail -n 1 "$work/time.txt")
EOF_TIME
        if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc)" = 1 ]; then best_time=$t; fi
        if [ -z "$best_rss" ] || [ "$m" -gt "$best_rss" ]; then best_rss=$m; fi
    done
    echo "$best_time $best_rss"
}

printf '%-28s %10s %10s %10s %8s\n' "conversion" "input MB" "wall s" "peak KiB" "vs aki"
for cases in $cases_list; do
    dir="$work/cases-$cases"
    mkdir -p "$dir"
    cd "$dir"
    python3 "$here/make_deck.py" "$cases" source.DAT
    "$deck" to-json source.DAT -o deck.json
    set -- $(best 0 "$deck" from-json deck.json -o AKI.DAT)
    json_time=$1
    json_rss=$2
    rm -f AKI.OUT
    set -- $(best 0 "$aki")
    aki_time=$1
    size=$(du -m deck.json | cut -f1)
    ratio=$(echo "scale=2; $json_time / $aki_time" | bc)
    printf '%-28s %10s %10s %10s %8s\n' "from-json $cases cases" "$size" "$json_time" "$json_rss" "$ratio"
    printf '%-28s %10s %10s %10s\n' "  aki on that deck" "" "$aki_time" ""
done

# A station table of a million rows: from-csv reads them row by row and stops at the
# 100th station, so the time is that of the bound, not of the file.
cd "$work"
python3 -c "
import sys
with open('big.csv', 'w') as f:
    f.write('name,distance\n')
    for k in range(1000000): f.write('S%d,%d.5\n' % (k % 100000, k))
"
csv_options="--stream-name R --io-reciprocal 400 --ho 2.5 --x1 20 --x2 0 --d1 50 --d2 5 --first-bed-elevation 120"
set -- $(best 1 "$deck" from-csv big.csv $csv_options -o AKI.DAT)
printf '%-28s %10s %10s %10s\n' "from-csv 1,000,000 rows" "$(du -m big.csv | cut -f1)" "$1" "$2"
python3 -c "
with open('stations.csv', 'w') as f:
    f.write('name,distance\n')
    for k in range(99): f.write('ST-%d,%d.25\n' % (k, k))
"
set -- $(best 0 "$deck" from-csv stations.csv $csv_options -o AKI.DAT)
printf '%-28s %10s %10s %10s\n' "from-csv 99 rows" "0" "$1" "$2"

# Inputs without end: the time and memory until the bound ends them (status 1).
set -- $(best 1 "$deck" from-json /dev/zero -o AKI.DAT)
printf '%-28s %10s %10s %10s\n' "from-json /dev/zero" "-" "$1" "$2"
set -- $(best 1 "$deck" from-csv /dev/zero $csv_options -o AKI.DAT)
printf '%-28s %10s %10s %10s\n' "from-csv /dev/zero" "-" "$1" "$2"
# One run of aki-deck SUBCOMMAND on a FIFO fed by the shell command FEED, then OPTIONS:
# "seconds KiB"; the status must be 1, the bound's.
on_fifo() {
    feed=$1
    command=$2
    shift 2
    rm -f "$work/endless"
    mkfifo "$work/endless"
    (sh -c "$feed" >"$work/endless" 2>/dev/null || true) &
    status=0
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$deck" "$command" "$work/endless" "$@" -o AKI.DAT \
        >/dev/null 2>"$work/err.txt" || status=$?
    wait
    rm -f "$work/endless"
    [ "$status" = 1 ] || { echo "convert.sh: $command on '$feed' ended with $status:" >&2; cat "$work/err.txt" >&2; exit 1; }
    tail -n 1 "$work/time.txt"
}
set -- $(on_fifo "printf '{\"streamName\": \"'; yes A | tr -d '\\n'" from-json)
printf '%-28s %10s %10s %10s\n' "from-json endless string" "-" "$1" "$2"
set -- $(on_fifo "printf '{\"streamName\": \"R\", \"cases\": [{\"ho\": 1'; yes 0 | tr -d '\\n'" from-json)
printf '%-28s %10s %10s %10s\n' "from-json endless number" "-" "$1" "$2"
set -- $(on_fifo "printf '{'; yes ''" from-json)
printf '%-28s %10s %10s %10s\n' "from-json endless line ends" "-" "$1" "$2"
set -- $(on_fifo "yes A,1" from-csv $csv_options)
printf '%-28s %10s %10s %10s\n' "from-csv endless rows" "-" "$1" "$2"
set -- $(on_fifo "yes A | tr -d '\\n'" from-csv $csv_options)
printf '%-28s %10s %10s %10s\n' "from-csv endless row" "-" "$1" "$2"
