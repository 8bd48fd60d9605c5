"""The test programs of a test build as CTest runs them, for the scripts that run them otherwise
(cases-alone.py, shuffled.py): each with its CTest environment, working folder, time limit and
labels, read from `ctest --show-only=json-v1`."""
import json
import os
import re
import subprocess

SHARD_VARIABLES = ("GTEST_TOTAL_SHARDS=", "GTEST_SHARD_INDEX=")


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


def ctest_programs(build):
    """One entry per program: shards of one program are one entry, without their GTEST_ vars."""
    programs = {}
    for entry in ctest_entries(build):
        programs.setdefault(entry["program"], dict(
            entry, name=re.sub(r"\.\d+$", "", entry["name"]),
            env=[item for item in entry["env"] if not item.startswith(SHARD_VARIABLES)]))
    return programs


def environment(extra):
    env = dict(os.environ)
    for item in extra:
        key, _, value = item.partition("=")
        env[key] = value
    return env


def list_cases(program, spec):
    """The program's cases as Suite.Test, or None when it is not a gtest program."""
    try:
        out = subprocess.run([program, "--gtest_list_tests"], cwd=spec["cwd"],
                             env=environment(spec["env"]), capture_output=True, text=True,
                             timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if out.returncode != 0:
        return None
    cases, suite = [], None
    for line in out.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
            if not suite.endswith("."):
                return None  # not gtest's listing
        elif suite:
            case = suite + line.split("#")[0].strip()
            if "DISABLED_" not in case:
                cases.append(case)
    return cases
