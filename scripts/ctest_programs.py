"""The test programs of a test build as CTest runs them, for the scripts that run them otherwise
(cases-alone.py, shuffled.py): each with its CTest environment, working folder, time limit and
labels, read from `ctest --show-only=json-v1`. A program of the shared test main carries the CTest
label `gtest` (lumarc_add_test_program); every such program must list its cases, and one that
cannot (it dies before its main, its time limits name no case) is a failure, never passed over."""
import json
import os
import re
import subprocess

SHARD_VARIABLES = ("GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=")
TEST_MAIN_LABEL = "gtest"


class CannotList(Exception):
    """A program of the shared test main that did not list its cases; says why, with its output."""

    def __init__(self, reason, output=""):
        super().__init__(reason)
        self.reason = reason
        self.output = output


def ctest_entries(build):
    """Every CTest test that is one program started without arguments (a shard is an entry of its
    own, with its GTEST_ shard variables), in CTest's order."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    entries = []
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        if len(command) != 1:
            continue
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        entries.append({
            "name": test["name"],
            "program": command[0],
            "env": list(properties.get("ENVIRONMENT", [])),
            "cwd": properties.get("WORKING_DIRECTORY", build),
            "timeout": float(properties.get("TIMEOUT", 600)),
            "labels": list(properties.get("LABELS", [])),
        })
    return entries


def is_test_program(entry):
    """Whether a CTest entry is a program of the shared test main (the others are left to CTest)."""
    return TEST_MAIN_LABEL in entry["labels"]


def program_name(entry):
    """The CTest name of the program an entry runs: a shard's name without its index."""
    return re.sub(r"\.\d+$", "", entry["name"]) if any(
        item.startswith(SHARD_VARIABLES) for item in entry["env"]) else entry["name"]


def ctest_programs(build):
    """One entry per program: shards of one program are one entry, without their GTEST_ vars."""
    programs = {}
    for entry in ctest_entries(build):
        programs.setdefault(program_name(entry), dict(
            entry, name=program_name(entry),
            env=[item for item in entry["env"] if not item.startswith(SHARD_VARIABLES)]))
    return list(programs.values())


def environment(extra):
    env = dict(os.environ)
    for item in extra:
        key, _, value = item.partition("=")
        env[key] = value
    return env


def list_cases(program, spec):
    """The program's cases as Suite.Test; raises CannotList when the program does not list them.
    The listing is standard output alone: what the program writes on standard error (a loader's
    or a library's warning) is no part of it, and is only shown when the listing fails."""
    try:
        out = subprocess.run([program, "--gtest_list_tests"], cwd=spec["cwd"],
                             env=environment(spec["env"]), capture_output=True, text=True,
                             errors="replace", timeout=120)
    except OSError as error:
        raise CannotList(f"it does not start: {error}")
    except subprocess.TimeoutExpired as expired:
        output = "".join(text.decode(errors="replace") if isinstance(text, bytes) else text
                         for text in (expired.stdout, expired.stderr) if text)
        raise CannotList("it did not list them within 120 s", output)
    if out.returncode != 0:
        status = (f"killed by signal {-out.returncode}" if out.returncode < 0
                  else f"exit status {out.returncode}")
        raise CannotList(status, out.stdout + out.stderr)
    cases, suite = [], None
    for line in out.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
            if not suite.endswith("."):
                raise CannotList("its listing is not a list of cases", out.stdout + out.stderr)
        elif suite:
            case = suite + line.split("#")[0].strip()
            if "DISABLED_" not in case:
                cases.append(case)
    return cases


def report_unlisted(script, name, error):
    """Prints why a program did not list its cases, with the end of its output."""
    tail = "\n".join(error.output.splitlines()[-40:])
    print(f"FAILED {name}: {script}: cannot list the cases of {name} ({error.reason})"
          + (f"\n{tail}" if tail else ""), flush=True)
