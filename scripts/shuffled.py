#!/usr/bin/env python3
"""Runs every test program of the test build with its cases shuffled and repeated, once per seed,
and names each program and seed that failed.

`make test` runs each program's cases shuffled once, with one seed. A case that passes only after
(or before) another, or only the first time in a process (a setting, a cache, a console stream,
a library left loaded), fails here with some seed:

    scripts/shuffled.py [--build build/test] [--seeds 2,3,5] [--repeat 2] [--jobs N]
                        [--programs REGEX] [--logs FOLDER]

Each CTest entry that is a program of the shared test main (label gtest; each shard apart) runs
as CTest runs it (its environment, working folder, and its time limit times the repetitions) with
`--gtest_shuffle --gtest_random_seed=SEED --gtest_repeat=N`; a program labelled once_per_process
(lumarc_test(... ONCE_PER_PROCESS)) runs shuffled but once. A program that cannot list its cases
(it dies before its main, its time limits name no case) fails the run. Other CTest entries (perl's
prove, the configure check) are left to CTest. A run passes when its program ends with success
after gtest's summary of every repetition (a program that ends with success half-way, as
_exit(0) would, fails). The whole output of each failed run is written to the logs folder
(build/shuffled-logs by default), and the command that runs that order again is printed. Exit
status 1 when any run failed or any program did not list its cases.
"""
import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import sys
import time

from ctest_programs import (CannotList, ctest_entries, environment, is_test_program, list_cases,
                            program_name, report_unlisted)

# The harness's lines that name a failed part, and gtest's.
MARKERS = ("[  FAILED  ]", "[  CRASHED ]", "[ SANITIZER]", "[  TIMEOUT ]", "[   LEAKED ]",
           "[   EXITED ]", "[  STOPPED ]", "[  THREADS ]", "[   OUTPUT ]", "[    UMASK ]",
           "[  SIGNALS ]")
# gtest's line at the end of each repetition. A program that ended with success before it wrote
# one per repetition (_exit, which no hook of the program sees) did not run all its cases.
ENDED = re.compile(r"\[==========\] \d+ tests? from \d+ test suites? ran\.")


def run(entry, seed, repeat):
    argv = [entry["program"], "--gtest_shuffle", f"--gtest_random_seed={seed}",
            f"--gtest_repeat={repeat}"]
    started = time.monotonic()
    try:
        out = subprocess.run(argv, cwd=entry["cwd"], env=environment(entry["env"]),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace", timeout=entry["timeout"] * repeat)
        repetitions = len(ENDED.findall(out.stdout))
        ok = out.returncode == 0 and repetitions == repeat
        text = out.stdout + f"\n(exit status {out.returncode}"
        if repetitions != repeat:
            text += f"; {repetitions} of {repeat} repetitions ran to their end"
        text += ")"
    except subprocess.TimeoutExpired as expired:
        ok = False
        text = (expired.stdout or b"").decode(errors="replace") + "\n(CTest's time limit)"
    command = "cd {} && env {} {}".format(
        shlex.quote(entry["cwd"]), " ".join(shlex.quote(item) for item in entry["env"]),
        " ".join(shlex.quote(arg) for arg in argv))
    return entry, seed, ok, text, command, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/test")
    parser.add_argument("--seeds", default="2,3,5", help="comma-separated gtest seeds (1-99999)")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--programs", default="", help="only programs whose CTest name matches")
    parser.add_argument("--logs", default=None, help="folder for the output of failed runs")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    logs = os.path.abspath(args.logs or os.path.join(build, "..", "shuffled-logs"))
    seeds = [int(seed) for seed in args.seeds.split(",")]
    wanted = re.compile(args.programs)
    listed = {}
    unlisted = []
    others = []
    work = []
    for entry in ctest_entries(build):
        if not wanted.search(entry["name"]):
            continue
        if not is_test_program(entry):
            others.append(entry["name"])
            continue
        # A program is listed once, not once per shard.
        program = program_name(entry)
        if program not in listed:
            try:
                list_cases(entry["program"], entry)
                listed[program] = True
            except CannotList as error:
                listed[program] = False
                unlisted.append((program, error))
                report_unlisted("shuffled", program, error)
        if not listed[program]:
            continue
        repeat = 1 if "once_per_process" in entry["labels"] else args.repeat
        work.extend((entry, seed, repeat) for seed in seeds)
    # The longest first, as CTest orders them, so a long program does not start last.
    work.sort(key=lambda w: -w[0]["timeout"])

    failed = []
    os.makedirs(logs, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run, *w) for w in work]
        for future in concurrent.futures.as_completed(futures):
            entry, seed, ok, text, command, seconds = future.result()
            if ok:
                continue
            log = os.path.join(logs, f"{entry['name']}-seed{seed}.log")
            with open(log, "w") as file:
                file.write(command + "\n" + text)
            failed.append((entry["name"], seed, command, log))
            named = [line for line in text.splitlines() if line.startswith(MARKERS)]
            print(f"FAILED {entry['name']} seed {seed} ({seconds:.1f} s), output in {log}\n"
                  + "\n".join(named[:40] or text.splitlines()[-40:]), flush=True)
    runs = len(work)
    print(f"shuffled: {runs - len(failed)} of {runs} runs of {len({w[0]['name'] for w in work})} "
          f"CTest tests passed, seeds {args.seeds}, repeated {args.repeat} times (once per "
          f"process: once)")
    for name, seed, command, log in failed:
        print(f"shuffled: failed: {name} seed {seed}: {command}")
    for name, error in unlisted:
        print(f"shuffled: failed: cannot list the cases of {name} ({error.reason})")
    if others:
        print(f"shuffled: left to CTest (no program of the shared test main): {', '.join(others)}")
    return 1 if failed or unlisted else 0


if __name__ == "__main__":
    sys.exit(main())
