#!/usr/bin/env python3
"""Runs `sortie demo` as ./run does without a display and reads its closing line: the demo
completed, a level was won, a weapon was bought with the cash the missions paid, the bought
weapon is among those owned, and the player ends with more cash than the first start gave."""

import re
import subprocess
import sys

SUMMARY = re.compile(
    r"demo: completed; levels won (?P<won>\d\d(?:, \d\d)*); bought (?P<weapon>\S+) for (?P<price>\d+); "
    r"weapons owned (?P<owned>[^;]+); cash (?P<start>-?\d+) -> (?P<end>-?\d+); "
    r"(?P<frames>\d+) frames, (?P<seconds>\d+\.\d) s simulated")


def main() -> int:
    program = sys.argv[1]
    run = subprocess.run([program, "--store", ":memory:", "--seed", "7", "demo"],
                         capture_output=True, text=True, timeout=30, check=False)
    lines = run.stdout.strip().splitlines()
    line = lines[-1] if lines else ""
    print(line)
    problems = []
    if run.returncode != 0:
        problems.append(f"exit status {run.returncode}")
    m = SUMMARY.fullmatch(line)
    if m is None:
        problems.append("the closing line is not a completed demo's summary")
    else:
        owned = [w.strip() for w in m["owned"].split(",")]
        if m["weapon"] not in owned:
            problems.append(f"{m['weapon']} was bought but is not among the weapons owned")
        if int(m["end"]) <= int(m["start"]):
            problems.append(f"the cash ended at {m['end']}, not above the {m['start']} it started with")
        if int(m["frames"]) == 0:
            problems.append("no frame ran")
    for p in problems:
        print("check_demo_summary: " + p, file=sys.stderr)
    if problems:
        sys.stderr.write(run.stderr[-4000:])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
