#!/usr/bin/env bash
# Measures `make test` as a new developer meets it: a clean clone of one commit, the compiler
# cache off, the build and the tests pinned to a few processors. Prints wall minutes and
# processor seconds (user+sys of every child process) for the build and for the tests apart.
#
#   scripts/measure-test.sh [--cpus 0,1] [--jobs 2] [--commit REV] [--keep] [--target test|demo]
#
# --target demo measures `make demo` (release build and demo run) the same way, in one step.
# The clone lives in a scratch folder that is removed afterwards unless --keep is given (its
# build/test/.ninja_log then gives each build step's time).
set -euo pipefail

cpus=0,1
jobs=2
commit=HEAD
keep=0
target=test
while (($#)); do
  case "$1" in
  --cpus) cpus=$2; shift 2 ;;
  --jobs) jobs=$2; shift 2 ;;
  --commit) commit=$2; shift 2 ;;
  --keep) keep=1; shift ;;
  --target) target=$2; shift 2 ;;
  -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
  *) echo "measure-test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[[ $target == test || $target == demo ]] || { echo "measure-test: --target is test or demo" >&2; exit 2; }

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=$(git -C "$repo" rev-parse --verify "$commit^{commit}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumarc-measure.XXXXXX")
cleanup() { if ((keep)); then echo "measure-test: clone kept in $scratch"; else rm -rf "$scratch"; fi; }
trap cleanup EXIT

git clone -q --no-hardlinks "$repo" "$scratch/src"
git -C "$scratch/src" checkout -q --detach "$rev"
export CCACHE_DISABLE=1

# Runs one make goal pinned to the chosen processors; sets step_wall, step_cpu, step_rc.
# bash's `time` counts the user and system time of every waited-for descendant.
run_step() {
  local name=$1 goal=$2 log="$scratch/$1.log" t
  echo "measure-test: $name: make $goal (cpus $cpus, JOBS=$jobs), log $log"
  local TIMEFORMAT='%R %U %S'
  set +e
  t=$({ time taskset -c "$cpus" make -C "$scratch/src" "$goal" JOBS="$jobs" >"$log" 2>&1; } 2>&1)
  step_rc=$?
  set -e
  read -r wall user sys <<<"$t"
  step_wall=$wall
  step_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f", u + s }')
  ((step_rc == 0)) || { echo "measure-test: $name failed (exit $step_rc); last lines:"; tail -n 30 "$log"; }
}

report() {
  awk -v n="$1" -v w="$2" -v c="$3" 'BEGIN { printf "%-6s %6.1f min  %8d processor-s\n", n, w / 60, c }'
}

if [[ $target == demo ]]; then
  run_step demo demo
  echo "measure-test: commit $rev, cpus $cpus, JOBS=$jobs, compiler cache off"
  report demo "$step_wall" "$step_cpu"
  exit "$step_rc"
fi

run_step build build-test
build_wall=$step_wall build_cpu=$step_cpu build_rc=$step_rc
tests_wall=0 tests_cpu=0 tests_rc=1
if ((build_rc == 0)); then
  # `make test` again: its build step finds nothing to do, so this is the tests' cost.
  run_step tests test
  tests_wall=$step_wall tests_cpu=$step_cpu tests_rc=$step_rc
  grep -E '^[0-9]+% tests passed|^Total Test time' "$scratch/tests.log" || true
fi

echo "measure-test: commit $rev, cpus $cpus, JOBS=$jobs, compiler cache off"
report build "$build_wall" "$build_cpu"
report tests "$tests_wall" "$tests_cpu"
report total "$(awk -v a="$build_wall" -v b="$tests_wall" 'BEGIN { print a + b }')" $((build_cpu + tests_cpu))
((build_rc == 0 && tests_rc == 0))
