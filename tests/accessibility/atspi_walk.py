#!/usr/bin/python3
"""Drives quintrel through AT-SPI the way assistive technology does.

For each interface language given, starts the application with that language
stored, waits until its window shows it, and checks that every interactive
control (focusable, or with an action) that is showing has a role and a
non-empty name, on each of the three tabs, chosen through the tab's own
action. In the last language it chooses the fast transfer mode through
the fast option's own AT-SPI action, checks that the two options form one
exclusive group, prints "fast-selected" and waits for a line on standard input
before it closes the application.

Usage: atspi_walk.py QUINTREL LANG... (HOME and XDG_CONFIG_HOME name the settings).
"""

import os
import socket
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# get_action_name is the call this libatspi offers; its deprecation names no successor here.
warnings.filterwarnings("ignore", category=DeprecationWarning)

TAB_NAMES = {
    "ko": "모바일 -> PC",
    "en": "Phone -> PC",
    "ja": "スマホ -> PC",
    "zh": "手机 -> 电脑",
}
FAST_NAMES = {"ko": "고속 Wi-Fi", "en": "Fast Wi-Fi", "ja": "高速Wi-Fi", "zh": "高速 Wi-Fi"}
STANDARD_NAMES = {"ko": "일반 Bluetooth", "en": "Standard Bluetooth", "ja": "通常Bluetooth", "zh": "普通 Bluetooth"}
ROLELESS = {Atspi.Role.INVALID, Atspi.Role.UNKNOWN, Atspi.Role.FILLER, Atspi.Role.REDUNDANT_OBJECT}


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def settings_file():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.environ["HOME"], ".config")
    return os.path.join(config, "Corvane", "Corvane Receiver.ini")


def store_language(code):
    path = settings_file()
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            lines = [line for line in f.read().splitlines() if not line.startswith("app_language=")]
    if "[General]" not in lines:
        lines.insert(0, "[General]")
    lines.insert(lines.index("[General]") + 1, "app_language=" + code)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def wait_for_display(seconds=30):
    """Until the X server takes connections (the file socket of $DISPLAY)."""
    number = os.environ["DISPLAY"].lstrip(":").split(".")[0]
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect("/tmp/.X11-unix/X" + number)
            return
        except OSError:
            time.sleep(0.1)
        finally:
            probe.close()
    fail("the X server takes no connections")


def find_application(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except gi.repository.GLib.GError:
                pass
        time.sleep(0.2)
    fail("the application did not appear on the accessibility bus")


def wait_for(app, predicate, what, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for node in walk(app):
            try:
                if predicate(node):
                    return node
            except gi.repository.GLib.GError:
                pass
        time.sleep(0.2)
    fail("not found: " + what)


def states(node):
    return node.get_state_set()


def is_interactive(node):
    state = states(node)
    if not state.contains(Atspi.StateType.SHOWING):
        return False
    return state.contains(Atspi.StateType.FOCUSABLE) or node.get_n_actions() > 0


def check_controls(app, language):
    problems = []
    count = 0
    for node in walk(app):
        try:
            if not is_interactive(node):
                continue
            count += 1
            role = node.get_role()
            name = (node.get_name() or "").strip()
            if os.environ.get("CORVANE_ATSPI_LIST"):
                print("  %s: %r" % (node.get_role_name(), name), flush=True)
            if role in ROLELESS or not name:
                problems.append("%s %r (%s)" % (node.get_role_name(), name, node.get_description() or ""))
        except gi.repository.GLib.GError:
            continue
    if count < 8:
        fail("%s: only %d interactive controls found" % (language, count))
    if problems:
        fail("%s: controls without a role or a name: %s" % (language, "; ".join(problems)))
    print("%s: %d interactive controls, each with a role and a name" % (language, count), flush=True)


def check_every_tab(app, language):
    """Each tab chosen through its own action, and its controls checked."""
    tabs = [node for node in walk(app) if node.get_role() == Atspi.Role.PAGE_TAB]
    if len(tabs) != 3:
        fail("%s: %d tabs instead of 3" % (language, len(tabs)))
    for tab in tabs[1:] + tabs[:1]:
        index = action_index(tab, "press")
        if index < 0:
            fail("tab %r offers no press action" % tab.get_name())
        tab.do_action(index)
        deadline = time.monotonic() + 10
        # Qt 6.4 marks the current tab "focused", not "selected".
        while not states(tab).contains(Atspi.StateType.FOCUSED):
            if time.monotonic() > deadline:
                fail("tab %r was not selected by its action" % tab.get_name())
            time.sleep(0.1)
        check_controls(app, "%s, %s" % (language, tab.get_name()))


def action_index(node, wanted):
    for i in range(node.get_n_actions()):
        if node.get_action_name(i).lower() == wanted:
            return i
    return -1


def choose_fast(app, language):
    def option(name):
        return wait_for(app, lambda n: n.get_role() == Atspi.Role.RADIO_BUTTON and n.get_name() == name,
                        "radio button " + name)

    fast = option(FAST_NAMES[language])
    standard = option(STANDARD_NAMES[language])
    index = action_index(fast, "toggle")
    if index < 0:
        index = action_index(fast, "press")
    if index < 0:
        fail("the fast option offers no toggle or press action")
    fast.do_action(index)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if states(fast).contains(Atspi.StateType.CHECKED) and not states(standard).contains(Atspi.StateType.CHECKED):
            return
        time.sleep(0.1)
    fail("after its action the fast option is not the one checked option")


def main():
    quintrel, languages = sys.argv[1], sys.argv[2:]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    wait_for_display()
    for n, language in enumerate(languages):
        store_language(language)
        application = subprocess.Popen([quintrel], env=environment)
        # Now and then the first client of a fresh Xvfb is turned away: one more start.
        time.sleep(1)
        if application.poll() is not None:
            print("the application ended at once (%s); starting it again" % application.returncode, flush=True)
            application = subprocess.Popen([quintrel], env=environment)
        try:
            app = find_application(application.pid)
            wait_for(app, lambda node: node.get_role() == Atspi.Role.PAGE_TAB and node.get_name() == TAB_NAMES[language],
                     "the receiving tab in " + language)
            check_every_tab(app, language)
            if n == len(languages) - 1:
                choose_fast(app, language)
                print("fast-selected", flush=True)
                sys.stdin.readline()
        finally:
            application.terminate()  # our own child, by its handle
            try:
                application.wait(10)
            except subprocess.TimeoutExpired:
                application.kill()
                application.wait()
    print("ok", flush=True)


if __name__ == "__main__":
    main()
