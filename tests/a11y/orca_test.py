#!/usr/bin/python3
"""The message box as Orca, the screen reader Linux desktops ship, reads it to a blind user: on the
same private desktop as the bus test, Orca runs with speech and braille off, and what it would
have said is read from its debug output. The box is opened from the keyboard and answered with
Enter, and Orca must read its text as it opens, as it does for GTK's message dialogs.

Usage: orca_test.py PROGRAM PROCESS_GUARD
"""

import os
import pty
import re
import subprocess
import sys
import threading
import unittest

import screen_reader_test as harness
from screen_reader_test import DEADLINE, Failure, wait_for

# "SPEECH OUTPUT: 'alert relaytap.'{'established': False}": what it says, then the voice.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\{|\s*$)")


class OrcaReads(harness.PrivateDesktop):
    def start_orca(self):
        """Orca's would-be speech, a line each, as it says it. Its debug output goes to a
        terminal: to a file, Python holds it back until a buffer fills or Orca ends."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        # Speech and braille off: no speech server, and no traceback for a missing braille
        # display.
        orca = self.procs.start(["orca", "--replace", "--debug-file=/proc/self/fd/1",
                                 "--disable=speech,braille"],
                                env=self.env, stdin=subprocess.DEVNULL, stdout=slave,
                                stderr=subprocess.DEVNULL)
        os.close(slave)
        self.spoken = []

        def read():
            pending = b""
            while True:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # Orca gone: the terminal is closed
                    return
                if not chunk:
                    return
                pending += chunk
                *lines, pending = pending.split(b"\n")
                for line in lines:
                    said = SPOKEN.search(line.decode("utf-8", "replace"))
                    if said:
                        self.spoken.append(said.group(1))

        threading.Thread(target=read, daemon=True).start()
        return orca

    def await_said(self, text, since, what):
        try:
            wait_for("Orca to say %r %s" % (text, what),
                     lambda: text in self.spoken[since:], deadline=3 * DEADLINE)
        except Failure as failure:
            raise Failure("%s; it said: %s" % (failure, " | ".join(self.spoken)))
        return self.spoken.index(text, since)

    def test_the_message_box_is_read_as_it_opens(self):
        self.start_accessibility_bus()
        program = self.start_program()
        self.start_orca()

        def key(name):
            subprocess.run(["xdotool", "key", name], env=self.env, check=True, timeout=DEADLINE)

        # Form1 read at start, the focus on showform2; Space opens Form2, the focus on relaytap.
        self.await_said("showform2 push button.", 0, "as Form1 is read")
        since = len(self.spoken)
        key("space")
        self.await_said("relaytap push button.", since, "as Form2 opens")

        # The relay opens the box: what it is, its text, then the focus on OK.
        since = len(self.spoken)
        key("space")
        ok = self.await_said("OK push button.", since, "as the box opens")
        self.assertEqual(self.spoken[since:ok + 1],
                         ["alert relaytap.", "form1.", "OK push button."],
                         "what Orca read as the box opened")

        # Enter answers it: back on Form2's relaytap.
        since = len(self.spoken)
        key("Return")
        self.await_said("relaytap push button.", since, "as the box goes")
        self.assertIsNone(program.poll(), "the program ended")


if __name__ == "__main__":
    harness.PROGRAM = os.path.abspath(sys.argv.pop(1))
    harness.GUARD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
