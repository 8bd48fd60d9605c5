#!/bin/sh
# Runs one fuzz target of `make fuzz`: scripts/fuzz.sh <name> [seconds] [libFuzzer flags ...].
# Starts from the kept corpus fuzz/corpus/<name>/ and grows a working corpus under
# build/fuzz/corpus/<name>/; an input that crashes, hangs, leaks or grows memory is written
# into the kept corpus, where `make test` replays it from then on. Flags given after the seconds
# come after the defaults and so win over them (e.g. -max_len=1048576 for large inputs).
set -eu
name=$1
seconds=${2:-300}
[ $# -ge 2 ] && shift 2 || shift $#
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/fuzz/bin/fuzz_$name
kept=$root/fuzz/corpus/$name
work=$root/build/fuzz/corpus/$name
[ -x "$program" ] || { echo "no $program: run make fuzz first" >&2; exit 1; }
mkdir -p "$work"
exec "$program" "$work" "$kept" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -malloc_limit_mb=1024 -max_len=16384 -artifact_prefix="$kept/" -print_final_stats=1 "$@"
