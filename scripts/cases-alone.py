#!/usr/bin/env python3
"""Runs every test case of the test build alone, one process each, and names those that fail.

`make test` runs each test program once with all its cases in one process. A case that passes
there only because an earlier case of its program left something behind (a setting, a window, a
file) fails here; so does one that breaks only when it starts a fresh process.

    scripts/cases-alone.py [--build build/test] [--jobs N] [--programs REGEX]

It reads the programs, their environment and working folders from CTest, lists each program's
cases (--gtest_list_tests) and runs each with --gtest_filter, under the program's CTest time
limit. A program of the shared test main (CTest label gtest) that cannot list its cases (it dies
before its main, its time limits name no case) fails the run; CTest entries that are not such
programs (perl's prove, the configure check) are left to CTest. Exit status 1 when any case
failed or any program did not list its cases.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import time

from ctest_programs import (CannotList, ctest_programs, environment, is_test_program, list_cases,
                            report_unlisted)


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
    unlisted = []
    others = []
    for spec in sorted(ctest_programs(build), key=lambda spec: spec["name"]):
        program = spec["program"]
        if not wanted.search(spec["name"]):
            continue
        if not is_test_program(spec):
            others.append(spec["name"])
            continue
        try:
            cases = list_cases(program, spec)
        except CannotList as error:
            unlisted.append((spec["name"], error))
            report_unlisted("cases-alone", spec["name"], error)
            continue
        work.extend((program, spec, case) for case in cases)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, case, ok, text, seconds in pool.map(lambda w: run_case(*w), work):
            if not ok:
                failed.append((name, case))
                print(f"FAILED {name} {case} ({seconds:.1f} s)\n" + "\n".join(
                    text.splitlines()[-40:]), flush=True)
    programs = len({w[1]["name"] for w in work})
    print(f"cases-alone: {len(work) - len(failed)} of {len(work)} cases of {programs} programs "
          f"passed alone")
    for name, case in failed:
        print(f"cases-alone: failed alone: {name} {case}")
    for name, error in unlisted:
        print(f"cases-alone: failed: cannot list the cases of {name} ({error.reason})")
    if others:
        print(f"cases-alone: left to CTest (no program of the shared test main): "
              f"{', '.join(others)}")
    return 1 if failed or unlisted else 0


if __name__ == "__main__":
    sys.exit(main())
