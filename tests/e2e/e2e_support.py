"""Shared machinery of the end-to-end tests.

Each test run owns everything it touches: a private Xvfb display with openbox on it, a copy
of the executable with its own deploy.ini, a working directory, and, where needed, an HTTPS
manifest server on loopback whose throwaway CA the copy trusts through deploy.ini.  Nothing
here reads the caller's DISPLAY, home directory or clipboard.
"""

import atexit
import http.server
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

SCREEN_W = 1366
SCREEN_H = 768
TITLE_PREFIX = "KestruneOCR识别工具 V1.0 "
MANIFEST_PATH = "/down/ocr_updata.json"

# No key or mouse bindings, so the window manager never takes a key the program should get.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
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


def wait_for(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it returns something true; fails with `what` on timeout."""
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
        with open(os.path.join(self.tmp, "openbox.log"), "wb") as log:
            self.openbox = subprocess.Popen(
                [*DIE_WITH_DRIVER, "openbox", "--config-file", rc], env=self.env(),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log,
                start_new_session=True)
        wait_for(lambda: "window id #" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
            10, "openbox to manage the display")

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


# --- TLS material and the fake manifest server ------------------------------------------

def make_tls_material(folder):
    """A throwaway CA and a server certificate for IP 127.0.0.1 signed by it."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True,
                       timeout=30)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=kestrune e2e test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return {name: os.path.join(folder, f) for name, f in
            (("ca", "ca.pem"), ("cert", "server.pem"), ("key", "server.key"))}


class ManifestServer:
    """HTTPS on 127.0.0.1 that answers the manifest path with a scripted status and body
    and records every request it gets."""

    def __init__(self, cert, key):
        self.status = 200
        self.body = b"{}"
        self.requests = []
        self._lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                with owner._lock:
                    owner.requests.append(("GET", self.path))
                    status, body = owner.status, owner.body
                if self.path != MANIFEST_PATH:
                    status, body = 404, b"not here"
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}{MANIFEST_PATH}"

    def script(self, status, body):
        with self._lock:
            self.status, self.body = status, body
            self.requests = []

    def received(self):
        with self._lock:
            return list(self.requests)

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# --- the program under test ----------------------------------------------------------------

class Program:
    """A private copy of the executable with its own deploy.ini, run in its own working
    directory on the desktop."""

    def __init__(self, desktop, exe, deploy):
        self.desktop = desktop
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
                [*DIE_WITH_DRIVER, self.exe], cwd=self.cwd, env=self.desktop.env(),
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

    def wait_main_window(self, timeout=15):
        """The id of the main window once it is shown."""
        self.window = wait_for(self._find_main_window, timeout, "the main window to show")
        return self.window

    def focus(self):
        self.desktop.xdotool("windowactivate", "--sync", self.window)
        wait_for(lambda: self.desktop.active_window() == self.window, 5,
                 "the main window to have the focus")
