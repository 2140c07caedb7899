#!/usr/bin/env python3
"""A host that leaves work behind: it starts a child that ignores SIGTERM, says the child's
process id as one line ({"child": "PID"}), and then ends when its input ends. With "stubborn" it
ignores SIGTERM too and stays after its input ends, so only SIGKILL ends either of them."""

import json
import os
import signal
import sys
import time


def main():
    stubborn = "stubborn" in sys.argv[1:]
    child = os.fork()
    if child == 0:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        os.close(0)
        os.close(1)
        while True:
            time.sleep(1)
    print(json.dumps({"child": str(child)}), flush=True)
    if stubborn:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    sys.stdin.read()
    while stubborn:
        time.sleep(1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
