#!/usr/bin/env python3
"""A headless run stopped by a signal it does not handle leaves nothing of its host behind: the
host leads a group of its own, so the terminal's Ctrl+C would not reach it or what it started.
Runs `sortie script` with the forking host (whose child ignores SIGTERM), sends the signal once
the child is running, and checks that the game died of that signal and that neither the host nor
its child is left. Usage: check_signal_ends_host.py SORTIE SIGNAL_NAME"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def alive(pid):
    """A process that is still there and not merely a zombie waiting for its new parent."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def main():
    sortie, name = sys.argv[1], sys.argv[2]
    sig = getattr(signal, name)
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "long.sortie")
        with open(script, "w") as f:
            # Each line is a simulated day, run flat out: far longer than the check waits.
            f.write("start\n" + "frames 5184000\n" * 50)
        log = os.path.join(scratch, "game.log")
        host = f"python3 '{os.path.join(HERE, 'forking_host.py')}'"
        game = subprocess.Popen([sortie, "--store", ":memory:", "--log", log, "--host-command", host,
                                 "script", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        child = host_pid = None
        until = time.monotonic() + 30
        while time.monotonic() < until and child is None:
            time.sleep(0.05)
            text = open(log, errors="replace").read() if os.path.exists(log) else ""
            found = re.search(r'"child": ?"(\d+)"', text)
            started = re.search(r"the host is the process .* \(pid (\d+)", text)
            if found and started:
                child, host_pid = int(found.group(1)), int(started.group(1))
        if child is None:
            game.kill()
            print("the host never said its child's process id")
            return 1
        game.send_signal(sig)
        status = game.wait(timeout=30)
        failures = []
        if status != -sig:
            failures.append(f"the game ended with {status}, not by {name}")
        until = time.monotonic() + 5
        while time.monotonic() < until and (alive(child) or alive(host_pid)):
            time.sleep(0.05)
        for what, pid in (("the host", host_pid), ("the host's child", child)):
            if alive(pid):
                failures.append(f"{what} (pid {pid}) is still running")
                os.kill(pid, signal.SIGKILL)
        for f in failures:
            print(f)
        print(f"{name}: " + ("nothing of the host is left" if not failures else "FAILED"))
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
