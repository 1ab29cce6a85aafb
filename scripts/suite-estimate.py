#!/usr/bin/env python3
"""Estimates the wall time of the sanitizer pass's suite from what the normal pass's suite took test by test.

Usage: suite-estimate.py BUILD CORES RATE_PERCENT SESSION_PROCESSORS
BUILD is the normal build folder whose suite has run (CTest keeps each test's time in its cost data). Every test is
taken RATE_PERCENT as long under the sanitizers; a test that holds processor slots (a session) holds
SESSION_PROCESSORS of them there, at most CORES (CORES: one at a time); a RUN_SERIAL test runs alone. The suite
takes the slot-seconds over the cores, or its longest test when that is longer. Prints three numbers of seconds:
the whole suite, the suite without the tests labelled `session`, and the tests labelled `unit` alone. Prints
nothing and fails when the build has no cost data.
"""
import json
import os
import subprocess
import sys


def main():
    build, cores, rate, session_processors = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    cores = max(cores, 1)
    costs = {}
    try:
        with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")) as f:
            for line in f:
                fields = line.split()
                if line.startswith("---"):
                    break
                if len(fields) == 3:
                    costs[fields[0]] = float(fields[2])
    except OSError:
        return 1
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, text=True)
    if listing.returncode != 0:
        return 1
    tests = json.loads(listing.stdout).get("tests", [])

    def estimate(keep):
        slots = serial = longest = 0.0
        for test in tests:
            props = {p["name"]: p["value"] for p in test.get("properties", [])}
            if not keep(props.get("LABELS", [])):
                continue
            seconds = costs.get(test["name"], 0.0) * rate / 100.0
            longest = max(longest, seconds)
            if props.get("RUN_SERIAL"):
                serial += seconds
            elif "PROCESSORS" in props:
                slots += seconds * min(session_processors, cores)
            else:
                slots += seconds
        return int(max(slots / cores, longest) + serial)

    print(estimate(lambda labels: True), estimate(lambda labels: "session" not in labels),
          estimate(lambda labels: "unit" in labels))
    return 0


if __name__ == "__main__":
    sys.exit(main())
