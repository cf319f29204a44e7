"""Shared machinery of the end-to-end tests.

Each test run owns everything it touches: a private Xvfb display with openbox on it, a copy
of the executable with its own deploy.ini, a working directory, and, where needed, a scripted
HTTPS server on loopback (standing in for the update manifest's host or the OCR service) whose
throwaway CA the copy trusts through deploy.ini.  Nothing here reads the caller's DISPLAY,
home directory or clipboard.
"""

import atexit
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "support"))
import fake_https_server  # noqa: E402

SCREEN_W = 1366
SCREEN_H = 768
TITLE_PREFIX = "KestruneOCR识别工具 V1.0 "
MANIFEST_PATH = "/down/ocr_updata.json"
TOOLBAR_BUTTON = 34  # every toolbar button is this many pixels wide and high
# Toolbar places, counted from the left edge, and the titles of the windows they open.
CONFIG, SPONSOR, UPDATE = 9, 10, 12
CONFIG_TITLE = "百度文字识别及机器翻译API接口配置"
SPONSOR_TITLE = "赞赏作者"

# One key binding only, Alt+F4 closing the focused window as a user closes it (the window
# manager asks the program to close it), which no part of the program uses; no other key or
# mouse bindings, so the window manager never takes a key the program should get.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <mouse></mouse>
</openbox_config>
"""


# Long-lived children get SIGTERM when this driver dies, however it dies (a CTest timeout
# kills it outright), so no display or program outlives its test.
DIE_WITH_DRIVER = ["setpriv", "--pdeathsig", "TERM", "--"]

_live_desktops = []


def _stop_live_desktops():
    for desktop in list(_live_desktops):
        desktop.stop()


def _terminated(signum, frame):
    raise KeyboardInterrupt(f"signal {signum}")


atexit.register(_stop_live_desktops)
signal.signal(signal.SIGTERM, _terminated)


def executable_from_argv():
    """Takes the executable's path off the command line, leaving the rest to unittest."""
    if len(sys.argv) < 2 or not os.path.isfile(sys.argv[1]):
        sys.exit(f"usage: {os.path.basename(sys.argv[0])} <path-to-kestrune-ocr> [unittest args]")
    exe = os.path.abspath(sys.argv.pop(1))
    return exe


# Every wait polls and returns as soon as its condition holds, so a long limit costs nothing
# when things go well; it only keeps a machine busy with other builds from failing a test.
SLACK = 3


def wait_for(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it returns something true; fails with `what` on timeout."""
    timeout *= SLACK
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stop_process(proc, grace=3.0):
    """Ends a process this module started, by its own id."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=grace)


class Desktop:
    """A private X display (Xvfb + openbox) for one test run."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="kestrune-e2e-")
        self.home = os.path.join(self.tmp, "home")
        self.runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(self.home)
        os.makedirs(self.runtime, mode=0o700)
        self.xvfb = None
        self.openbox = None
        self.helpers = []
        self.display = None

    # --- life cycle -------------------------------------------------------------------
    def start(self):
        _live_desktops.append(self)
        try:
            self._start_xvfb()
            self._start_openbox()
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        for proc in reversed(self.helpers):
            stop_process(proc)
        self.helpers.clear()
        stop_process(self.openbox)
        stop_process(self.xvfb)
        shutil.rmtree(self.tmp, ignore_errors=True)
        if self in _live_desktops:
            _live_desktops.remove(self)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            with open(os.path.join(self.tmp, "xvfb.log"), "wb") as log:
                self.xvfb = subprocess.Popen(
                    [*DIE_WITH_DRIVER, "Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                     f"{SCREEN_W}x{SCREEN_H}x24", "-dpi", "96", "-nolisten", "tcp"],
                    pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=log, start_new_session=True)
        finally:
            os.close(write_fd)
        # Xvfb writes the display number once it accepts connections.
        number = b""
        deadline = time.monotonic() + 15
        with os.fdopen(read_fd, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise RuntimeError("Xvfb did not start; see xvfb.log")
                chunk = pipe.read(16)
                if not chunk:
                    raise RuntimeError("Xvfb closed its display pipe without a number")
                number += chunk
        self.display = ":" + number.decode().strip()

    def _start_openbox(self):
        rc = os.path.join(self.tmp, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC)
        log_path = os.path.join(self.tmp, "openbox.log")
        managed = lambda: "window id #" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
        # openbox now and then gives up at start on a busy machine; a second start serves.
        for attempt in range(3):
            with open(log_path, "ab") as log:
                self.openbox = subprocess.Popen(
                    [*DIE_WITH_DRIVER, "openbox", "--config-file", rc], env=self.env(),
                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                    start_new_session=True)
            try:
                wait_for(lambda: managed() or self.openbox.poll() is not None, 10,
                         "openbox to manage the display")
            except AssertionError:
                stop_process(self.openbox)
                continue
            if managed():
                return
            stop_process(self.openbox)
        with open(log_path, errors="replace") as f:
            raise AssertionError("openbox did not manage the display:\n" + f.read())

    # --- running things on the display --------------------------------------------------
    def env(self, **extra):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "NO_AT_BRIDGE": "1",
        }
        env.update(extra)
        return env

    def run(self, args, check=True, text=True, timeout=20):
        result = subprocess.run(args, env=self.env(), capture_output=True, timeout=timeout,
                                encoding="utf-8" if text else None,
                                errors="replace" if text else None)
        if check and result.returncode != 0:
            err = result.stderr if text else result.stderr.decode(errors="replace")
            raise AssertionError(f"{' '.join(args)} failed ({result.returncode}): {err}")
        return result

    def spawn_helper(self, args, **kwargs):
        """A long-running helper (for instance a clipboard owner) ended with the desktop."""
        proc = subprocess.Popen([*DIE_WITH_DRIVER, *args], env=self.env(),
                                start_new_session=True, **kwargs)
        self.helpers.append(proc)
        return proc

    def xdotool(self, *args):
        return self.run(["xdotool", *map(str, args)]).stdout

    # --- windows -----------------------------------------------------------------------
    def window_info(self, window):
        """Map state, override-redirect flag and absolute geometry of a window, or None."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        if result.returncode != 0:
            return None
        text = result.stdout

        def field(name):
            m = re.search(rf"^\s*{name}:\s*(.+)$", text, re.M)
            return m.group(1).strip() if m else ""

        return {
            "viewable": field("Map State") == "IsViewable",
            "override_redirect": field("Override Redirect State") == "yes",
            "x": int(field("Absolute upper-left X")),
            "y": int(field("Absolute upper-left Y")),
            "width": int(field("Width")),
            "height": int(field("Height")),
        }

    def window_name(self, window):
        out = self.run(["xdotool", "getwindowname", str(window)], text=False).stdout
        return out.decode("utf-8").removesuffix("\n")

    def active_window(self):
        result = self.run(["xdotool", "getactivewindow"], check=False)
        return int(result.stdout.strip()) if result.returncode == 0 else None

    def full_screen_overlays(self):
        """Viewable override-redirect windows that cover the whole screen."""
        tree = self.run(["xwininfo", "-root", "-children"]).stdout
        found = []
        for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s", tree, re.M):
            if (int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))) != (
                    SCREEN_W, SCREEN_H, 0, 0):
                continue
            info = self.window_info(m.group(1))
            if info and info["viewable"] and info["override_redirect"]:
                found.append(int(m.group(1), 16))
        return found

    def root_rgb(self):
        """The whole screen as raw 8-bit RGB bytes."""
        return self.run(["import", "-window", "root", "-depth", "8", "rgb:-"], text=False).stdout

    def window_rgb(self, window):
        """One window's content as raw 8-bit RGB bytes, rows of its width top to bottom."""
        return self.run(["import", "-window", str(window), "-depth", "8", "rgb:-"],
                        text=False).stdout

    # --- clipboard ---------------------------------------------------------------------
    def clipboard_targets(self):
        result = self.run(["xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"], check=False)
        return result.stdout.split() if result.returncode == 0 else []

    def clipboard_bytes(self, target):
        return self.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], text=False).stdout

    def own_clipboard_text(self, text):
        """Puts `text` on the clipboard from a helper that serves it until another client
        takes the selection; the helper's exit therefore tells that someone did."""
        proc = self.spawn_helper(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        proc.stdin.write(text.encode())
        proc.stdin.close()
        wait_for(lambda: self.run(["xclip", "-selection", "clipboard", "-o"], check=False).stdout
                 == text, 5, "the helper to own the clipboard")
        return proc


# --- reading a dialog off the screen ------------------------------------------------------

WHITE = (255, 255, 255)


def pixel(rgb, width, x, y):
    i = 3 * (y * width + x)
    return tuple(rgb[i:i + 3])


def field_rows(rgb, width, height, min_run=150):
    """Bands of rows (top, bottom) that hold a long white run, the inside of a line edit,
    with the run's first column: one band per text field, top to bottom."""
    bands = []
    for y in range(height):
        best = (0, 0)
        run_start, run = 0, 0
        for x in range(width):
            if pixel(rgb, width, x, y) == WHITE:
                if run == 0:
                    run_start = x
                run += 1
                best = max(best, (run, -run_start))
            else:
                run = 0
        if best[0] >= min_run:
            if bands and bands[-1][1] == y - 1:
                bands[-1][1] = y
            else:
                bands.append([y, y, -best[1]])
    return bands


def last_box(rgb, width, height):
    """The bounding box (x0, y0, x1, y1) of what is drawn in the band of rows nearest the
    bottom: the configuration dialog's save button, below everything else."""
    background = pixel(rgb, width, 1, height - 2)

    def marked(y):
        return [x for x in range(width) if pixel(rgb, width, x, y) != background]

    y = height - 1
    while y >= 0 and not marked(y):
        y -= 1
    y1, xs = y, set()
    while y >= 0 and marked(y):
        xs.update(marked(y))
        y -= 1
    if not xs:
        raise AssertionError("nothing drawn in the window")
    return min(xs), y + 1, max(xs), y1


def box_below(rgb, width, height, top):
    """The bounding box (x0, y0, x1, y1) of the rightmost thing drawn in the first band below
    row `top` after a row of plain background: the save button, right of the language's label
    and box, under the Secret key field."""
    background = pixel(rgb, width, 1, height - 2)

    def marked(y):
        return [x for x in range(width) if pixel(rgb, width, x, y) != background]

    y = top
    while y < height and marked(y):
        y += 1
    while y < height and not marked(y):
        y += 1
    y0, xs = y, set()
    while y < height and marked(y):
        xs.update(marked(y))
        y += 1
    if not xs:
        raise AssertionError("nothing drawn below the fields")
    # Things side by side stand apart by a few columns of background.
    columns = sorted(xs)
    start = columns[0]
    for before, x in zip(columns, columns[1:]):
        if x - before > 3:
            start = x
    rows = [r for r in range(y0, y) if any(start <= x for x in marked(r))]
    return start, rows[0], columns[-1], rows[-1]


def show_pattern(desktop):
    """Makes a fixed-seed fractal the screen's background and returns (its path, its raw RGB):
    every pixel differs from its neighbours, so a capture that is off by one pixel, scaled,
    or taken from the wrong place cannot match."""
    pattern = os.path.join(desktop.tmp, "pattern.png")
    subprocess.run(["convert", "-size", f"{SCREEN_W}x{SCREEN_H}", "-seed", "4242", "plasma:fractal",
                    "-depth", "8", pattern], check=True, timeout=60)
    rgb = image_rgb(pattern)
    # display leaves the picture as the root window's background and exits.
    desktop.run(["display", "-window", "root", pattern], check=False)
    wait_for(lambda: desktop.root_rgb() == rgb, 10, "the pattern to show as the screen's background")
    return pattern, rgb


def drag(desktop, start, end, steps=6):
    """Left-button drag with intermediate motion, as a hand would make it."""
    (x0, y0), (x1, y1) = start, end
    args = ["mousemove", x0, y0, "mousedown", 1]
    for i in range(1, steps + 1):
        args += ["mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps]
    args += ["mouseup", 1]
    desktop.xdotool(*args)


def image_rgb(path, crop=None):
    """Raw 8-bit RGB bytes of an image file, optionally cropped (WxH+X+Y)."""
    args = ["convert", path]
    if crop:
        args += ["-crop", crop, "+repage"]
    args += ["-depth", "8", "rgb:-"]
    return subprocess.run(args, capture_output=True, check=True, timeout=30).stdout


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"not a PNG (starts with {data[:16]!r})")
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


def closed_loopback_port():
    """A loopback port that nothing listens on: bound once, then released."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- the fake HTTPS server -------------------------------------------------------------------

def start_desktop_and_server(cls):
    """A desktop and the scripted HTTPS server for a test class, both ended with the class."""
    cls.desktop = Desktop().start()
    cls.addClassCleanup(cls.desktop.stop)
    cls.server = start_https_server(cls.desktop)
    cls.addClassCleanup(cls.server.close)


def start_with_keys(test, exe, client_id, secret):
    """The program against the scripted server, with the OCR keys in its vt_config.ini and
    a manifest address nothing answers on; stopped when the test ends."""
    program = Program(test.desktop, exe, {
        "api_host": f"127.0.0.1:{test.server.port}",
        "ca_file": test.server.ca_file,
        "manifest_url": f"https://127.0.0.1:{closed_loopback_port()}{MANIFEST_PATH}"})
    with open(os.path.join(program.cwd, "vt_config.ini"), "w") as f:
        f.write(f"[ocr]\nclient_id = {client_id}\nsecret = {secret}\n")
    program.start()
    test.addCleanup(program.stop)
    program.wait_main_window()
    return program


def start_https_server(desktop):
    """The tests' scripted HTTPS server (tests/support/fake_https_server.py) on loopback, run
    in this process, with its throwaway CA in a folder of the desktop; its `ca_file` is the
    CA's PEM file to trust. The caller closes it."""
    folder = tempfile.mkdtemp(prefix="https-", dir=desktop.tmp)
    return fake_https_server.start_server(folder, os.path.join(folder, "script.json"))


def reply(status, body):
    """One scripted reply: an HTTP status and a body of bytes."""
    return {"status": status, "body_hex": body.hex()}


# --- the program under test ----------------------------------------------------------------

class Program:
    """A private copy of the executable with its own deploy.ini, run in its own working
    directory on the desktop."""

    def __init__(self, desktop, exe, deploy, env=None):
        self.desktop = desktop
        self.extra_env = dict(env or {})
        self.folder = tempfile.mkdtemp(prefix="app-", dir=desktop.tmp)
        self.cwd = tempfile.mkdtemp(prefix="cwd-", dir=desktop.tmp)
        self.exe = os.path.join(self.folder, "kestrune-ocr")
        shutil.copy2(exe, self.exe)
        with open(os.path.join(self.folder, "deploy.ini"), "w", encoding="utf-8") as f:
            f.write("[deploy]\n")
            for key, value in deploy.items():
                f.write(f"{key} = {value}\n")
        self.stdout_path = os.path.join(self.folder, "stdout.txt")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.proc = None
        self.window = None

    def start(self):
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(
                [*DIE_WITH_DRIVER, self.exe], cwd=self.cwd,
                env=self.desktop.env(**self.extra_env),
                stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)
        return self

    def stop(self):
        stop_process(self.proc)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def stdout_lines(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("utf-8").splitlines()

    def stderr_text(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def _find_main_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program exited with {self.proc.returncode}; "
                                 f"stderr: {self.stderr_text()}")
        result = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                   str(self.proc.pid), "--name", "^KestruneOCR"], check=False)
        ids = result.stdout.split()
        return int(ids[0]) if len(ids) == 1 else None

    def windows_named(self, name):
        """The program's viewable windows whose title is exactly `name` (xdotool's own
        --name pattern does not match CJK text reliably, so titles are compared here)."""
        result = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                   str(self.proc.pid), "--name", ""], check=False)
        found = []
        for w in result.stdout.split():
            title = self.desktop.run(["xdotool", "getwindowname", w], check=False, text=False)
            if title.returncode == 0 and title.stdout.decode("utf-8").removesuffix("\n") == name:
                found.append(int(w))
        return found

    def wait_window_named(self, name, timeout=10):
        """The id of the one window titled `name` once it is shown."""
        def one():
            found = self.windows_named(name)
            if len(found) > 1:
                raise AssertionError(f"{len(found)} windows titled {name!r}")
            return found[0] if found else None
        return wait_for(one, timeout, f"a window titled {name!r}")

    def wait_main_window(self, timeout=15):
        """The id of the main window once it is shown."""
        self.window = wait_for(self._find_main_window, timeout, "the main window to show")
        return self.window

    def focus(self):
        self.desktop.xdotool("windowactivate", "--sync", self.window)
        wait_for(lambda: self.desktop.active_window() == self.window, 5,
                 "the main window to have the focus")

    def viewable(self):
        info = self.desktop.window_info(self.window)
        return bool(info and info["viewable"])

    def open_overlay(self, keys):
        """Focuses the main window and presses `keys` (e.g. "ctrl+alt+p"); returns the id of
        the selection overlay once it covers the screen with the main window minimised."""
        self.focus()
        self.desktop.xdotool("key", "--clearmodifiers", keys)
        overlays = wait_for(self.desktop.full_screen_overlays, 10,
                            "the selection overlay to cover the screen")
        if len(overlays) != 1:
            raise AssertionError(f"{len(overlays)} full-screen overlays instead of one")
        if self.viewable():
            raise AssertionError("the main window should be minimised while the overlay is open")
        return overlays[0]

    def wait_capture_done(self, timeout=10):
        """Waits for the overlay to close and the main window to come back after a capture."""
        wait_for(lambda: not self.desktop.full_screen_overlays(), timeout,
                 "the overlay to close")
        wait_for(self.viewable, 5, "the main window to be restored")
        self.wait_settled()

    def click_toolbar(self, index):
        """Clicks the toolbar button `index` places from the left (0 is import); the row
        starts at the client area's top-left corner."""
        info = self.desktop.window_info(self.window)
        middle = TOOLBAR_BUTTON // 2
        self.desktop.xdotool("mousemove", info["x"] + TOOLBAR_BUTTON * index + middle,
                             info["y"] + middle, "click", 1)

    def wait_settled(self, still=0.2, timeout=5):
        """Waits until the main window has kept its place and size for `still` seconds: the
        window manager slides a restored window back into place, so a click aimed at it
        right after the restore may land beside it."""
        last = [None, 0.0]

        def settled():
            info = self.desktop.window_info(self.window)
            now = time.monotonic()
            here = info and (info["x"], info["y"], info["width"], info["height"])
            if here != last[0]:
                last[:] = [here, now]
                return None
            return info if now - last[1] >= still else None

        return wait_for(settled, timeout, "the main window to settle in its place")
