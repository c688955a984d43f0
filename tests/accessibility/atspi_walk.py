#!/usr/bin/python3
"""Drives quintrel through AT-SPI the way assistive technology does.

For each interface language given, starts the application with that language
stored, waits until its window shows it, and checks on each of the three tabs,
chosen through the tab's own action: the window is the one frame; every
interactive control (focusable, or with an action) that is showing has a role
and a non-empty name; the tree reads in screen order; only the chosen tab is
selected, and a tab is focused only while the tab list has the focus; the log
is a named list whose lines offer nothing to toggle. In the last language it
turns receiving off and on again through the receiving switch (a check box
with one name), checks that the progress bar's Increase and Decrease change
nothing, prints "send-file" and waits for a line on standard input
while the test sends a file from a phone, checks that the file is an item of
the named list of recent files, chooses the fast transfer mode through the
fast option's own AT-SPI action, checks that the two options form one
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
RECEIVING_NAMES = {"ko": "PC 수신", "en": "PC receiving", "ja": "PC受信", "zh": "电脑接收"}
RECENT_NAMES = {"ko": "최근 받은 파일", "en": "Recent received files", "ja": "最近受信したファイル", "zh": "最近接收的文件"}
LOG_NAMES = {"ko": "작업로그", "en": "Activity log", "ja": "作業ログ", "zh": "操作日志"}
ROLELESS = {Atspi.Role.INVALID, Atspi.Role.UNKNOWN, Atspi.Role.FILLER, Atspi.Role.REDUNDANT_OBJECT}
# Roles a screen reader passes over without a word when they have no name.
CONTAINERS = {Atspi.Role.FILLER, Atspi.Role.PANEL, Atspi.Role.SCROLL_PANE, Atspi.Role.VIEWPORT, Atspi.Role.LAYERED_PANE,
              Atspi.Role.FRAME, Atspi.Role.WINDOW, Atspi.Role.APPLICATION}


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


def showing(node):
    return states(node).contains(Atspi.StateType.SHOWING)


def extents(node):
    box = node.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


def reading_order(node, out, depth=0):
    """What a screen reader reads, depth first: shown controls and named things."""
    if node is None or depth > 40 or not showing(node):
        return
    x, y, width, height = extents(node)
    named = bool((node.get_name() or "").strip())
    if node.get_role() not in CONTAINERS and width > 0 and height > 0 and (named or is_interactive(node)):
        out.append(node)
    for i in range(node.get_child_count()):
        reading_order(node.get_child_at_index(i), out, depth + 1)


def reads_before(later, earlier):
    """later is on screen before earlier: wholly above it, or left of it on the same row."""
    lx, ly, lw, lh = later
    ex, ey, ew, eh = earlier
    if ly + lh <= ey:
        return True
    same_row = ly < ey + eh and ey < ly + lh
    return same_row and lx + lw <= ex


def describe(node):
    return "%s %r at %s" % (node.get_role_name(), node.get_name(), extents(node)[:2])


def check_structure(app, where):
    """One frame, the window; the tree in screen order."""
    window = app.get_child_at_index(0)
    if window.get_role() != Atspi.Role.FRAME or window.get_name() != "Corvane Receiver":
        fail("%s: the window is a %s named %r" % (where, window.get_role_name(), window.get_name()))
    frames = [describe(node) for node in walk(window) if node.get_role() == Atspi.Role.FRAME and node != window]
    if frames:
        fail("%s: frames inside the window: %s" % (where, "; ".join(frames)))
    order = []
    reading_order(window, order)
    for earlier, later in zip(order, order[1:]):
        if reads_before(extents(later), extents(earlier)):
            fail("%s: %s is read after %s" % (where, describe(later), describe(earlier)))


def check_tab_states(app, tabs, chosen):
    tab_list = tabs[0].get_parent()
    list_focused = states(tab_list).contains(Atspi.StateType.FOCUSED)
    for tab in tabs:
        selected = states(tab).contains(Atspi.StateType.SELECTED)
        focused = states(tab).contains(Atspi.StateType.FOCUSED)
        if selected != (tab == chosen):
            return "tab %r is %sselected" % (tab.get_name(), "" if selected else "not ")
        if focused != (list_focused and tab == chosen):
            return "tab %r is %sfocused" % (tab.get_name(), "" if focused else "not ")
    return None


def check_log(app, language):
    log = wait_for(app, lambda n: n.get_role() == Atspi.Role.LIST and n.get_name() == LOG_NAMES[language] and showing(n),
                   "the log list in " + language)
    if log.get_child_count() < 1:
        fail("%s: the log list has no lines" % language)
    for i in range(log.get_child_count()):
        line = log.get_child_at_index(i)
        if line.get_role() != Atspi.Role.LIST_ITEM or not (line.get_name() or "").strip():
            fail("%s: log line %d is a %s named %r" % (language, i, line.get_role_name(), line.get_name()))
        if action_index(line, "toggle") >= 0:
            fail("%s: log line %r offers Toggle" % (language, line.get_name()))


def check_every_tab(app, language):
    """Each tab chosen through its own action, and its controls checked."""
    tabs = [node for node in walk(app) if node.get_role() == Atspi.Role.PAGE_TAB]
    if len(tabs) != 4:
        fail("%s: %d tabs instead of 4" % (language, len(tabs)))
    for tab in tabs[1:] + tabs[:1]:
        index = action_index(tab, "press")
        if index < 0:
            fail("tab %r offers no press action" % tab.get_name())
        tab.do_action(index)
        deadline = time.monotonic() + 10
        while check_tab_states(app, tabs, tab):
            if time.monotonic() > deadline:
                fail("%s, after the action of tab %r: %s" % (language, tab.get_name(), check_tab_states(app, tabs, tab)))
            time.sleep(0.1)
        where = "%s, %s" % (language, tab.get_name())
        check_controls(app, where)
        check_structure(app, where)
        if tab == tabs[2]:
            check_log(app, language)


def wait_for_state(node, state, wanted, what, seconds=10):
    deadline = time.monotonic() + seconds
    while states(node).contains(state) != wanted:
        if time.monotonic() > deadline:
            fail(what)
        time.sleep(0.1)


def switch_receiving(app, language):
    """The receiving switch: a check box with one name, checked while receiving, toggled by its action."""
    switch = wait_for(app, lambda n: n.get_role() == Atspi.Role.CHECK_BOX and n.get_name() == RECEIVING_NAMES[language],
                      "the receiving switch in " + language)
    wait_for_state(switch, Atspi.StateType.CHECKED, True, "the receiving switch is not checked while receiving")
    index = action_index(switch, "toggle")
    if index < 0:
        index = action_index(switch, "press")
    if index < 0:
        fail("the receiving switch offers no toggle or press action")
    for wanted in (False, True):
        switch.do_action(index)
        wait_for_state(switch, Atspi.StateType.CHECKED, wanted,
                       "the receiving switch is not %s after its action" % ("checked" if wanted else "unchecked"))
        if switch.get_name() != RECEIVING_NAMES[language]:
            fail("the receiving switch is renamed %r" % switch.get_name())


def check_progress_is_read_only(app):
    """Qt's bridge offers Increase and Decrease on everything with a value; on the progress bar they change nothing."""
    bar = wait_for(app, lambda n: n.get_role() == Atspi.Role.PROGRESS_BAR and showing(n), "the progress bar")
    before = bar.get_current_value()
    for action in ("increase", "decrease", "increase"):
        index = action_index(bar, action)
        if index >= 0:
            bar.do_action(index)
    time.sleep(0.3)
    if bar.get_current_value() != before:
        fail("the progress bar's value moved from %s to %s" % (before, bar.get_current_value()))


def check_recent_file(app, language):
    """A file sent by the phone is an item of the named list of recent files."""
    print("send-file", flush=True)
    name = sys.stdin.readline().strip()
    item = wait_for(app, lambda n: n.get_role() == Atspi.Role.LIST_ITEM and (n.get_name() or "").startswith(name + ", ")
                    and showing(n), "the received file " + name, seconds=60)
    parent = item.get_parent()
    if parent.get_role() != Atspi.Role.LIST or parent.get_name() != RECENT_NAMES[language]:
        fail("the received file is in a %s named %r" % (parent.get_role_name(), parent.get_name()))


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
                switch_receiving(app, language)
                check_progress_is_read_only(app)
                check_recent_file(app, language)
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
