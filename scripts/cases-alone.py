#!/usr/bin/env python3
"""Runs every test case of the test build alone, one process each, and names those that fail.

`make test` runs each test program once with all its cases in one process. A case that passes
there only because an earlier case of its program left something behind (a setting, a window, a
file) fails here; so does one that breaks only when it starts a fresh process.

    scripts/cases-alone.py [--build build/test] [--jobs N] [--programs REGEX]

It reads the programs, their environment and working folders from CTest, lists each program's
cases (--gtest_list_tests) and runs each with --gtest_filter, under the program's CTest time
limit. CTest entries that are not test programs of the shared test main (perl's prove, the
configure check) have no cases and are left out. Exit status 1 when any case failed.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import time

from ctest_programs import ctest_programs, environment, list_cases


def run_case(program, spec, case):
    started = time.monotonic()
    try:
        out = subprocess.run([program, "--gtest_filter=" + case], cwd=spec["cwd"],
                             env=environment(spec["env"]), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace",
                             timeout=spec["timeout"])
        ok = out.returncode == 0 and ("[  PASSED  ] 1 test" in out.stdout
                                      or "[  SKIPPED ] 1 test" in out.stdout)
        text = out.stdout
    except subprocess.TimeoutExpired as expired:
        ok, text = False, (expired.stdout or b"").decode(errors="replace") + "\n(time limit)"
    return spec["name"], case, ok, text, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/test")
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--programs", default="", help="only programs whose CTest name matches")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    wanted = re.compile(args.programs)
    work = []
    for program, spec in sorted(ctest_programs(build).items()):
        if not wanted.search(spec["name"]):
            continue
        cases = list_cases(program, spec)
        if cases is None:
            continue
        work.extend((program, spec, case) for case in cases)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, case, ok, text, seconds in pool.map(lambda w: run_case(*w), work):
            if not ok:
                failed.append((name, case))
                print(f"FAILED {name} {case} ({seconds:.1f} s)\n" + "\n".join(
                    text.splitlines()[-40:]), flush=True)
    programs = len({w[0] for w in work})
    print(f"cases-alone: {len(work) - len(failed)} of {len(work)} cases of {programs} programs "
          f"passed alone")
    for name, case in failed:
        print(f"cases-alone: failed alone: {name} {case}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
