#!/usr/bin/env python3
"""An example host application for `sortie --host-command`.

The game writes each command message to this program's standard input as one line of JSON (an
object whose members are strings, "cmd" first). Every line this program writes to its standard
output is one result message for the game. This host answers a video request ("cmd" "6") as
watched and an interstitial request ("cmd" "7") as closed, ignores every other command, and ends
when it is told to close the game ("cmd" "20") or when its input ends.

Run the game with it:  sortie --host-command "python3 tests/hosts/example_host.py" play
"""

import json
import sys

ANSWERS = {
    "6": {"cmd": "8", "flag": "1"},  # video watched
    "7": {"cmd": "9", "flag": "1"},  # interstitial closed
}


def main():
    for line in sys.stdin:
        try:
            message = json.loads(line)
        except ValueError:
            continue  # not a command message: a host ignores it
        if not isinstance(message, dict):
            continue
        command = message.get("cmd")
        if command == "20":
            return 0
        reply = ANSWERS.get(command)
        if reply is not None:
            print(json.dumps(reply, separators=(",", ":")), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
