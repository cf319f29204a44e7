#!/usr/bin/python3
"""Runs inside the Wayland rig as its user (wayland_rig.sh run): starts the program, takes a
screenshot (Ctrl+Alt+P and a drag) and reads a QR code (Ctrl+Alt+O and a drag) through wayvnc's
virtual keyboard and pointer, and reads the Wayland clipboard after each with wl-paste. Prints
one JSON object with what it saw; test_wayland.py judges it.

usage: driver.py EXE WORK_DIR OUT_DIR WALL2 (the second output's picture, 800x600)"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.environ["RIG_BIN"])
from vnc import Vnc  # noqa: E402  (written by the rig when it comes up)

exe, work, out, wall2 = sys.argv[1:5]
seen = {"log": []}


def note(text):
    seen["log"].append(f"{time.monotonic():.1f} {text}")


def views():
    """The program's views, each with the name of the output it is on."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "-r"], capture_output=True,
                                     text=True, check=True).stdout)
    found = []

    def walk(node, output):
        if node.get("type") == "output":
            output = node.get("name")
        if node.get("pid"):
            found.append(dict(node, output=output))
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child, output)
    walk(tree, None)
    return [v for v in found if v.get("pid") == program.pid]


def sway(*args):
    return subprocess.run(["swaymsg", *args], capture_output=True, text=True, timeout=10)


def wait(what, check, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            note(what)
            return value
        time.sleep(0.1)
    note(f"timed out: {what}")
    return None


def overlay():
    return [v for v in views() if v.get("fullscreen_mode") == 1 and v.get("visible")]


def main_window_focused():
    return [v for v in views() if v.get("focused") and "KestruneOCR" in (v.get("name") or "")]


def paste(kind):
    result = subprocess.run(["wl-paste", "-n", "--type", kind], capture_output=True, timeout=10)
    return result.stdout if result.returncode == 0 else b""


def drag(vnc, start, end):
    vnc.move(*start)
    vnc.button(True)
    for k in range(1, 7):
        vnc.move(start[0] + (end[0] - start[0]) * k // 6, start[1] + (end[1] - start[1]) * k // 6)
        time.sleep(0.03)
    vnc.button(False)


os.chdir(work)
log = open(os.path.join(out, "program.log"), "w")
program = subprocess.Popen([exe], stdout=log, stderr=subprocess.STDOUT)
try:
    vnc = Vnc(os.path.join(os.environ["XDG_RUNTIME_DIR"], "vnc.sock"))
    seen["started"] = bool(wait("the main window has the focus", main_window_focused, 30))

    # Screenshot mode: the pointer out of the way (the portal draws it into the picture).
    vnc.move(vnc.width - 20, vnc.height - 20)
    vnc.key("ctrl+alt+p")
    seen["overlay_p"] = bool(wait("the screenshot overlay", overlay))
    drag(vnc, (300, 300), (100, 200))
    seen["closed_p"] = bool(wait("the overlay closes", lambda: not overlay()))
    seen["refocused_p"] = bool(wait("the main window back", main_window_focused))
    png = b""
    end = time.monotonic() + 10
    while not png and time.monotonic() < end:
        png = paste("image/png")
        time.sleep(0.2)
    with open(os.path.join(out, "clip.png"), "wb") as f:
        f.write(png)

    # Recognise mode over the QR code in the middle of the desktop.
    vnc.move(vnc.width - 20, vnc.height - 20)
    vnc.key("ctrl+alt+o")
    seen["overlay_o"] = bool(wait("the recognition overlay", overlay))
    cx, cy = vnc.width // 2, vnc.height // 2
    drag(vnc, (cx - 150, cy - 150), (cx + 150, cy + 150))
    seen["closed_o"] = bool(wait("the overlay closes", lambda: not overlay()))
    window = wait("the main window back", main_window_focused)
    seen["refocused_o"] = bool(window)
    # A code's text goes to the pane only; the pane's own Ctrl+A, Ctrl+C put it on the
    # clipboard, for another Wayland program to read.
    if window:
        time.sleep(0.5)  # sway's focus comes a moment before the program hears of it
        rect = window[0]["rect"]
        vnc.move(rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2)
        vnc.button(True)
        vnc.button(False)
        time.sleep(0.3)
        vnc.key("ctrl+a")
        vnc.key("ctrl+c")
    text = b""
    end = time.monotonic() + 15
    while time.monotonic() < end:
        types = subprocess.run(["wl-paste", "--list-types"], capture_output=True, text=True,
                               timeout=10).stdout.split()
        if "text/plain" in types:
            text = paste("text/plain")
            break
        time.sleep(0.2)
    seen["types"] = types
    subprocess.run(["grim", os.path.join(out, "after_recognise.png")], timeout=10)
    seen["text"] = text.decode("utf-8", "replace")

    # A second monitor right of the first, the main window moved onto it: the overlay covers
    # that monitor, showing that monitor's part of the portal's picture of the desktop.
    # (wayvnc's pointer stays on the first output and sway's seat commands press no button
    # for a client, so no drag is made there.)
    sway("create_output")
    sway("output", "HEADLESS-2", "mode", "800x600", "position", "1280", "0", "bg", wall2,
         "stretch")
    seen["second_output"] = bool(wait("the second output", lambda: "HEADLESS-2" in sway(
        "-t", "get_outputs").stdout))
    sway(f"[pid={program.pid}]", "move", "container", "to", "output", "HEADLESS-2")
    sway(f"[pid={program.pid}]", "focus")
    on_second = wait("the main window on the second output", lambda: [
        v for v in main_window_focused() if v["output"] == "HEADLESS-2"])
    seen["moved_2"] = bool(on_second)
    if on_second:
        time.sleep(0.5)
        vnc.key("ctrl+alt+p")
        shown = wait("the overlay on the second output", overlay)
        seen["overlay_2"] = shown and {"output": shown[0]["output"], "rect": shown[0]["rect"]}
        # What the overlay shows there: the frozen picture of that output under its tint.
        time.sleep(0.5)
        subprocess.run(["grim", "-o", "HEADLESS-2", os.path.join(out, "overlay2.png")],
                       timeout=10)
finally:
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
print(json.dumps(seen, ensure_ascii=False))
