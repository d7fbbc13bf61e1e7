#!/usr/bin/python3
"""The built program as a screen reader meets it: a private X server with openbox, a private
session bus with the accessibility bus and registry, and the AT-SPI client library (pyatspi)
reading and operating the program, as Orca would.

Usage: screen_reader_test.py PROGRAM PROCESS_GUARD
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

PROGRAM = None
GUARD = None
DEADLINE = 20.0  # seconds for any one condition; a loaded machine is slow, a hang is not
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


class Failure(AssertionError):
    pass


def wait_for(what, condition, pump=None, deadline=DEADLINE):
    """Polls `condition` until it returns something true; fails with `what` at the deadline."""
    end = time.monotonic() + deadline
    while True:
        if pump:
            pump()
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.0f s waiting for %s" % (deadline, what))
        time.sleep(0.02)


class Processes:
    """Everything the test starts, stopped at the end. Servers, buses and the window manager run
    under the process guard, which ends them and all they started (the bus launcher's bus and
    registry, whatever a bus activates) when stopped, or when this test dies, however it dies.
    The program runs in a process group of its own, with no guard between: the test reads its
    /proc entries, and it starts nothing."""

    GRACE_MS = 5000

    def __init__(self):
        self.started = []

    def start(self, args, guarded=True, **kwargs):
        if guarded:
            args = [GUARD, str(os.getpid()), str(self.GRACE_MS)] + args
        p = subprocess.Popen(args, start_new_session=not guarded, **kwargs)
        p.guarded = guarded
        self.started.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            try:
                # The guard ends its tree within its grace; the program's group is all of it.
                if p.guarded:
                    os.kill(p.pid, signal.SIGTERM)
                else:
                    os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(self.GRACE_MS / 1000 + 10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def stop_all(self):
        for p in reversed(self.started):
            self.stop(p)


def start_x(procs):
    r, w = os.pipe()
    xvfb = procs.start(["Xvfb", "-displayfd", str(w), "-dpi", "96", "-noreset",
                        "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                       pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        raise Failure("Xvfb did not start")
    return ":" + number


def root_property(display, name):
    out = subprocess.run(["xprop", "-display", display, "-root", name],
                         capture_output=True, text=True).stdout
    return None if "not found" in out or "no such atom" in out else out


def window_count(display, title):
    out = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"],
                         capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if '"%s"' % title in line and "x" in line)


def mapped_files(pid):
    with open("/proc/%d/maps" % pid) as f:
        return f.read()


def socket_count(pid):
    count = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:"):
                count += 1
        except OSError:
            pass
    return count


class PrivateDesktop(unittest.TestCase):
    """A private X server with openbox and a private session bus; the accessibility bus and the
    program started on them when a test asks."""

    def setUp(self):
        self.procs = Processes()
        self.addCleanup(self.procs.stop_all)
        self.display = start_x(self.procs)
        self.home = tempfile.TemporaryDirectory()
        self.addCleanup(self.home.cleanup)
        bus = self.procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = bus.stdout.readline().strip()
        bus.stdout.close()
        if not self.bus_address:
            raise Failure("the session bus did not start")
        self.env = dict(os.environ, DISPLAY=self.display,
                        DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                        XDG_RUNTIME_DIR=self.home.name, HOME=self.home.name)
        for name in ("RELAYTAP_ACCESSIBILITY", "NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS",
                     "GTK_MODULES"):
            self.env.pop(name, None)
        self.procs.start(["openbox", "--sm-disable"], env=self.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen",
                 lambda: root_property(self.display, "_NET_SUPPORTING_WM_CHECK"))

    def start_program(self, **extra):
        env = dict(self.env, **extra)
        # Its stderr goes to a file: a pipe nobody reads could fill and stop it.
        log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(log.close)
        # Another program's Form1 may be up already: this one's is one more.
        before = window_count(self.display, "Form1")
        p = self.procs.start([PROGRAM], guarded=False, env=env, stderr=log)
        p.log = log
        wait_for("Form1 to be mapped", lambda: p.poll() is not None or
                 window_count(self.display, "Form1") > before)
        if p.poll() is not None:
            log.seek(0)
            self.fail("the program ended at start-up: %s" % log.read())
        return p

    def start_accessibility_bus(self):
        self.procs.start([BUS_LAUNCHER, "--launch-immediately"], env=self.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the accessibility bus to be announced on the root window",
                 lambda: root_property(self.display, "AT_SPI_BUS"))
        # What the desktop's accessibility switch sets when a screen reader is turned on.
        subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL, timeout=DEADLINE)


class ScreenReader(PrivateDesktop):
    def assert_nothing_loaded(self, p, when):
        maps = mapped_files(p.pid)
        # GLib and GObject come with the text layout; the bridge and its buses must not.
        for library in ("relaytap-accessibility", "libatk-bridge", "libatk-1.0", "libatspi",
                        "libdbus-1"):
            self.assertFalse(library in maps, "%s: %s is loaded" % (when, library))
        # The X connection is all: no session bus, no accessibility bus.
        self.assertEqual(socket_count(p.pid), 1, "%s: connected to more than the X server" % when)

    def test_off_until_the_desktop_turns_it_on_then_the_scenario_through_the_bus_alone(self):
        # Nobody asked for assistive technology: nothing of it is in the process.
        program = self.start_program()
        self.assert_nothing_loaded(program, "with no accessibility bus")

        os.environ["DISPLAY"] = self.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.start_accessibility_bus()
        # Told off by its environment, a program stays out, bus or not.
        refused = self.start_program(RELAYTAP_ACCESSIBILITY="0")

        import pyatspi
        from gi.repository import GLib

        context = GLib.MainContext.default()

        def pump():
            while context.iteration(False):
                pass

        events = []

        windows = (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT)

        def window_of(obj):
            while obj is not None and obj.getRole() not in windows:
                obj = obj.parent
            return obj.name if obj is not None else "?"

        def labels_in(obj):
            return tuple(c.name for c in obj if c is not None and c.getRole() == pyatspi.ROLE_LABEL)

        known = {}  # object path -> what it was, for a source already gone when heard

        def heard(event):
            path = getattr(event.source, "path", None)
            try:
                described = (event.source.name, event.source.getRoleName(),
                             window_of(event.source))
                known[path] = described
                # What a screen reader reads of a window as it is activated: its labels.
                labels = labels_in(event.source) if event.type == "window:activate" else ()
            except Exception:
                described = known.get(path, ("?", "?", "?"))
                labels = ()
            source, role, window = described
            events.append((event.type, source, role, event.detail1, window, labels))

        listened = ("window:activate", "window:deactivate", "object:state-changed:focused",
                    "object:state-changed:active", "focus:", "object:children-changed",
                    "object:state-changed:sensitive", "object:state-changed:enabled")
        pyatspi.Registry.registerEventListener(heard, *listened)

        def listing():
            return "".join("\n    %s %r (%s) %s in %r %s" % (e[:5] + (
                "reading %r" % (e[5],) if e[5] else "",)) for e in events)

        def first(match):
            return next((i for i, e in enumerate(events) if match(e)), None)

        def focus_told(e):
            return e[0] == "focus:" or (e[0] == "object:state-changed:focused" and e[3] == 1)

        def assert_switch_told_in_order(previous, window, control, what, alert=None):
            """As a window manager shows it: `previous` deactivated and `window` activated before
            the focus on `control` inside it is told. Waits until the activation and the focus
            have both been heard. With `alert`, `window` is activated as an alert holding a label
            of that text, so a screen reader reads it before the focus."""
            def focus_on_control(e):
                return focus_told(e) and e[1:3] == (control, "push button") and e[4] == window

            try:
                wait_for("%s: %s activated and the focus on %s told" % (what, window, control),
                         lambda: first(lambda e: e[:2] == ("window:activate", window))
                         is not None and first(focus_on_control) is not None, pump)
            except Failure as failure:
                raise Failure("%s; heard:%s" % (failure, listing()))
            focus_at = first(focus_on_control)
            for kind, name, detail in (("window:deactivate", previous, 0),
                                       ("object:state-changed:active", previous, 0),
                                       ("window:activate", window, 0),
                                       ("object:state-changed:active", window, 1)):
                at = first(lambda e: e[0] == kind and e[1] == name and
                           e[2] in ("frame", "dialog", "alert") and e[3] == detail)
                if at is None or at > focus_at:
                    self.fail("%s: %s %s of %r told %s the focus on %s; heard:%s" % (
                        what, kind, detail, name, "after" if at is not None else "never, but",
                        control, listing()))
            if alert is not None:
                kind, _, role, _, _, labels = events[first(
                    lambda e: e[:2] == ("window:activate", window))]
                if role != "alert" or alert not in labels:
                    self.fail("%s: %r activated as %s reading %r, not as an alert reading %r; "
                              "heard:%s" % (what, window, role, labels, alert, listing()))

        def assert_operable_told(names, operable, what):
            """Each of `names` told that it can (or can no longer) be operated: its enabled and
            sensitive states. Waits until all have been heard."""
            def told(state, name):
                return first(lambda e: e[0] == "object:state-changed:" + state and
                             e[1] == name and e[3] == int(operable)) is not None

            try:
                wait_for("%s: %s told %s" % (what, ", ".join(names),
                                             "operable" if operable else "not operable"),
                         lambda: all(told(s, n) for s in ("enabled", "sensitive") for n in names),
                         pump)
            except Failure as failure:
                raise Failure("%s; heard:%s" % (failure, listing()))

        def application():
            desktop = pyatspi.Registry.getDesktop(0)
            apps = [a for a in desktop if a is not None and a.name == "relaytap"]
            return apps[0] if len(apps) == 1 else None

        # The desktop turned it on while the program ran: it joins the bus now.
        app = wait_for("the program to appear on the accessibility bus", application, pump)
        self.assertIn("relaytap-accessibility", mapped_files(program.pid))
        self.assert_nothing_loaded(refused, "with RELAYTAP_ACCESSIBILITY=0")
        self.procs.stop(refused)
        wait_for("only one program named relaytap", application, pump)

        def states(obj):
            return obj.getState()

        def showing(obj):
            return states(obj).contains(pyatspi.STATE_SHOWING)

        def children(obj, role=None):
            return [c for c in obj if c is not None and (role is None or c.getRole() == role)]

        def find(obj, role, name):
            for c in children(obj):
                if c.getRole() == role and c.name == name:
                    return c
                found = find(c, role, name)
                if found:
                    return found
            return None

        def click(obj):
            name = obj.name  # the object may be gone once the click has run
            action = obj.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            self.assertIn("click", names, "%s has no click action" % name)
            started = time.monotonic()
            self.assertTrue(action.doAction(names.index("click")), "click on %s refused" % name)
            # Queued: the request returns before the click has run (it may open a modal box).
            self.assertLess(time.monotonic() - started, 5.0, "click on %s held the caller" % name)

        # What a screen reader sees at start: one showing frame, Form1.
        frames = [f for f in children(app, pyatspi.ROLE_FRAME) if showing(f)]
        self.assertEqual([f.name for f in frames], ["Form1"])
        form1 = frames[0]
        showform2 = find(form1, pyatspi.ROLE_PUSH_BUTTON, "showform2")
        self.assertIsNotNone(showform2, "no push button showform2 in Form1")
        bars = children(form1, pyatspi.ROLE_TOOL_BAR)
        self.assertEqual(len(bars), 1, "Form1 has no tool bar")
        tools = children(bars[0])
        self.assertEqual([(t.getRoleName(), t.name) for t in tools],
                         [("push button", "ToolButton2"), ("push button", "ToolButton2")])
        x, y, w, h = showform2.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.assertEqual((w, h), (75, 25), "showform2's size on screen")

        def boxes():
            # Of either kind, so that a box of the wrong kind fails by its role.
            return [w for w in children(app) if w.getRole() in windows[1:]]

        def box():
            found = boxes()
            return found[0] if found and showing(found[0]) else None

        # The first tool button, which shows nothing, is read and pressed like any button.
        click(tools[0])
        dialog = wait_for("the message box from the first tool button", box, pump)
        click(find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        wait_for("that box to go", lambda: box() is None, pump)

        def frame(name):
            found = [f for f in children(app, pyatspi.ROLE_FRAME) if f.name == name]
            return found[0] if found and showing(found[0]) else None

        click(showform2)
        form2 = wait_for("frame Form2 to be showing", lambda: frame("Form2"), pump)
        relaytap = find(form2, pyatspi.ROLE_PUSH_BUTTON, "relaytap")
        self.assertIsNotNone(relaytap, "no push button relaytap in Form2")
        wait_for("Form2 active with the focus on relaytap",
                 lambda: states(form2).contains(pyatspi.STATE_ACTIVE) and
                 states(relaytap).contains(pyatspi.STATE_FOCUSED), pump)

        # The message box, as a screen reader announces it.
        del events[:]
        click(relaytap)

        dialog = wait_for("the message box to show", box, pump)
        self.assertEqual(dialog.getRoleName(), "alert")
        self.assertEqual(dialog.name, "relaytap", "the box's caption is the title")
        self.assertTrue(states(dialog).contains(pyatspi.STATE_MODAL), "the box is not modal")
        label = find(dialog, pyatspi.ROLE_LABEL, "form1")
        self.assertIsNotNone(label, "no label form1 in the box")
        ok = find(dialog, pyatspi.ROLE_PUSH_BUTTON, "OK")
        self.assertIsNotNone(ok, "no push button OK in the box")
        self.assertTrue(states(ok).contains(pyatspi.STATE_IS_DEFAULT), "OK is not the default")

        # Read as it opens: the alert with its text, then the focus on OK.
        assert_switch_told_in_order("Form2", "relaytap", "OK", "the box opening", alert="form1")
        assert_operable_told(["Form1", "showform2", "Form2", "relaytap"], False, "the box opening")
        self.assertTrue(states(ok).contains(pyatspi.STATE_FOCUSED), "OK is not focused")
        # The box blocks the others: a click there is dropped, as a user's would not land. (The
        # bridge answers every request with success, so what tells is that no second box opens:
        # queued before OK's, it would run first and block OK.)
        self.assertFalse(states(relaytap).contains(pyatspi.STATE_SENSITIVE))
        relaytap.queryAction().doAction(0)

        # OK: the box goes, Form2 is active again and the focus back on relaytap.
        del events[:]
        click(ok)
        wait_for("the message box to go", lambda: box() is None, pump)
        assert_switch_told_in_order("relaytap", "Form2", "relaytap", "the box closed by OK")
        assert_operable_told(["Form1", "showform2", "Form2", "relaytap"], True,
                             "the box closed by OK")
        self.assertTrue(states(form2).contains(pyatspi.STATE_ACTIVE))
        self.assertTrue(states(relaytap).contains(pyatspi.STATE_FOCUSED))
        self.assertEqual(boxes(), [], "the box is still listed")

        def xdotool(*args):
            subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                           timeout=DEADLINE)

        # And again, answered with Enter as a blind user does, the pointer resting on Form1: the
        # X server hands the keyboard to the window under the pointer when the box goes, before
        # the window manager activates Form2.
        del events[:]
        click(relaytap)
        dialog = wait_for("the message box to show a second time", box, pump)
        assert_switch_told_in_order("Form2", "relaytap", "OK", "the box opening again",
                                    alert="form1")
        xdotool("mousemove", x + w // 2, y + h // 2)
        del events[:]
        xdotool("key", "Return")
        wait_for("the box answered with Enter to go", lambda: box() is None, pump)
        assert_switch_told_in_order("relaytap", "Form2", "relaytap", "the box closed by Enter")
        self.assertIsNone(program.poll(), "the program ended")

        # Forms switched by a click on each (the spots neither the other form nor a control
        # covers: Form1's lower left corner, Form2's lower right).
        fx, fy, fw, fh = form1.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        del events[:]
        xdotool("mousemove", fx + 20, fy + fh - 20, "click", 1)
        assert_switch_told_in_order("Form2", "Form1", "showform2", "Form1 clicked")
        fx, fy, fw, fh = form2.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        del events[:]
        xdotool("mousemove", fx + fw - 20, fy + fh - 20, "click", 1)
        assert_switch_told_in_order("Form1", "Form2", "relaytap", "Form2 clicked")

        # Closed as a user would (Alt+F4 on Form2, then on Form1), the program leaves its bus
        # cleanly: status 0 and nothing on stderr (a sanitizer's report would be there).
        del events[:]
        xdotool("key", "alt+F4")
        assert_switch_told_in_order("Form2", "Form1", "showform2", "Form2 closed")

        # The box from Form1's tool button, clicked at the X server and answered with Enter:
        # the pointer stays on Form1, which gets the keyboard before the window manager
        # activates it, and its focus must still be told, after the activation.
        tx, ty, tw, th = tools[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        del events[:]
        xdotool("mousemove", tx + tw // 2, ty + th // 2, "click", 1)
        wait_for("the message box from the tool button", box, pump)
        assert_switch_told_in_order("Form1", "relaytap", "OK", "the box opening over Form1",
                                    alert="form1")
        del events[:]
        xdotool("key", "Return")
        wait_for("that box answered with Enter to go", lambda: box() is None, pump)
        assert_switch_told_in_order("relaytap", "Form1", "showform2",
                                    "the box over Form1 closed by Enter")
        pyatspi.Registry.deregisterEventListener(heard, *listened)
        xdotool("key", "alt+F4")
        wait_for("the program to end", lambda: program.poll() is not None, pump)
        program.log.seek(0)
        self.assertEqual((program.returncode, program.log.read()), (0, ""),
                         "the program's exit status and stderr")


if __name__ == "__main__":
    # pyatspi wraps calls its library has since renamed; the notices say nothing about us.
    warnings.simplefilter("ignore", DeprecationWarning)
    warnings.simplefilter("ignore", ImportWarning)
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    GUARD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
