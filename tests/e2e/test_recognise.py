"""Recognise mode on a real X display: Ctrl+Alt+O and a drag, with a QR code on the screen
(read on the machine, no request, clipboard untouched) and with a plain region (sent to a
fake OCR service over HTTPS, the pane copied to the clipboard). Neither the secret key nor
the access token ever reaches standard output or error. Without keys, text is read on the
machine and no request leaves it."""

import base64
import json
import os
import subprocess
import unittest
import urllib.parse

import e2e_support as e2e

EXE = e2e.executable_from_argv()

W, H = e2e.SCREEN_W, e2e.SCREEN_H
CLIENT_ID = "e2eApiKey42"
SECRET = "e2eSecretKey77"
TOKEN = "24.e2e0token.2592000.1700000000.282335-4711"
TOKEN_PATH = "/oauth/2.0/token"
OCR_PATH = "/rest/2.0/ocr/v1/general_basic"
SERVICE_ERROR = "网络连接错误或百度api错误"

# Non-ASCII content, so a decoder result that is not read as UTF-8 shows.
QR_TEXT = "kestrune e2e · 二维码 #42"
QR_AT = (900, 250)  # top-left of the code's picture (quiet zone included) on the screen
# A region of bare pattern: nothing in it decodes as a code.
PLAIN = (150, 420, 200, 100)  # left, top, width, height
STALE = "stale pane text"
MARKER = "kestrune e2e marker"


def token_reply(status=200):
    return e2e.reply(status, json.dumps({"access_token": TOKEN, "expires_in": 2592000}).encode())


def lines_reply(status, *lines):
    body = {"log_id": 1, "words_result_num": len(lines),
            "words_result": [{"words": w} for w in lines]}
    return e2e.reply(status, json.dumps(body).encode())


# name, the service's script, the requests expected (paths), the pane and the clipboard after.
OCR_CASES = [
    ("three lines", {TOKEN_PATH: [token_reply()], OCR_PATH: [lines_reply(200, "A", "B", "C")]},
     [TOKEN_PATH, OCR_PATH], "A\nB\nC\n", "A\nB\nC"),
    ("recognition status 500", {TOKEN_PATH: [token_reply()],
                                OCR_PATH: [lines_reply(500, "A", "B", "C")]},
     [TOKEN_PATH, OCR_PATH], "", ""),
    ("token status 401", {TOKEN_PATH: [token_reply(401)],
                          OCR_PATH: [lines_reply(200, "A", "B", "C")]},
     [TOKEN_PATH], SERVICE_ERROR, SERVICE_ERROR),
]


class RecogniseMode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.start_desktop_and_server(cls)

        # A fixed-seed fractal with a QR code pasted on it: the plasma makes every pixel of a
        # capture depend on where it was taken, so a shifted or scaled capture cannot match.
        tmp = cls.desktop.tmp
        qr = os.path.join(tmp, "qr.png")
        subprocess.run(["qrencode", "-o", qr, "-s", "6", "-m", "4", QR_TEXT], check=True,
                       timeout=30)
        with open(qr, "rb") as f:
            cls.qr_size = e2e.png_size(f.read())
        cls.background = os.path.join(tmp, "background.png")
        subprocess.run(["convert", "-size", f"{W}x{H}", "-seed", "4242", "plasma:fractal",
                        qr, "-geometry", f"+{QR_AT[0]}+{QR_AT[1]}", "-composite",
                        "-type", "TrueColor", "-depth", "8", cls.background],
                       check=True, timeout=60)
        background_rgb = e2e.image_rgb(cls.background)
        # display leaves the picture as the root window's background and exits.
        cls.desktop.run(["display", "-window", "root", cls.background], check=False)
        e2e.wait_for(lambda: cls.desktop.root_rgb() == background_rgb, 10,
                     "the picture to show as the screen's background")

    def start_program(self):
        return e2e.start_with_keys(self, EXE, CLIENT_ID, SECRET)

    def assert_no_credential_in_output(self, program):
        """Neither the secret key nor the access token shows in the program's standard
        output or error; read once it has ended, so nothing is still to come."""
        output = {"standard output": "\n".join(program.stdout_lines()),
                  "standard error": program.stderr_text()}
        for stream, text in output.items():
            for name, value in (("the secret key", SECRET), ("the access token", TOKEN)):
                self.assertNotIn(value, text, f"{name} in {stream}")

    def click_pane(self, program):
        # The middle of the main window lies in the main pane in either layout.
        info = self.desktop.window_info(program.window)
        self.desktop.xdotool("mousemove", info["x"] + info["width"] // 2,
                             info["y"] + info["height"] // 2, "click", 1)

    def recognise(self, program, start, end):
        """Puts stale text into the pane and the marker on the clipboard, then recognises the
        region dragged from `start` to `end`; returns the marker's clipboard owner."""
        program.focus()
        self.click_pane(program)
        self.desktop.xdotool("type", "--delay", "5", STALE)
        marker = self.desktop.own_clipboard_text(MARKER)
        program.open_overlay("ctrl+alt+o")
        e2e.drag(self.desktop, start, end)
        program.wait_capture_done()
        e2e.wait_for(lambda: self.desktop.active_window() == program.window, 5,
                     "the main window to get the focus back")
        return marker

    def clipboard_text(self):
        return self.desktop.clipboard_bytes("UTF8_STRING").decode("utf-8")

    def pane_text(self, program):
        """The pane's text as its own Select All and Copy put it on the clipboard."""
        sentinel = self.desktop.own_clipboard_text("kestrune e2e sentinel")
        self.click_pane(program)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a", "key", "--clearmodifiers",
                             "ctrl+c")
        e2e.wait_for(lambda: sentinel.poll() is not None, 5,
                     "the pane's copy to take the clipboard")
        return self.clipboard_text()

    def test_qr_code_is_read_without_the_service_or_the_clipboard(self):
        self.server.set_script({})
        program = self.start_program()
        w, h = self.qr_size
        # Up-left drag around the code, with 20 px of pattern on every side.
        marker = self.recognise(program, (QR_AT[0] + w + 20, QR_AT[1] + h + 20),
                                (QR_AT[0] - 20, QR_AT[1] - 20))

        self.assertEqual(self.server.requests(), [])
        self.assertEqual(self.clipboard_text(), MARKER)
        self.assertIsNone(marker.poll(), "the clipboard was taken over")
        self.assertEqual(self.pane_text(program), QR_TEXT)
        program.stop()
        self.assert_no_credential_in_output(program)

    def test_region_without_code_goes_to_the_service(self):
        left, top, width, height = PLAIN
        expected_rgb = e2e.image_rgb(self.background, crop=f"{width}x{height}+{left}+{top}")
        for name, script, paths, pane, clipboard in OCR_CASES:
            with self.subTest(name):
                self.server.set_script(script)
                program = self.start_program()
                # A failed row must not leave its program running beside the next row's.
                try:
                    marker = self.recognise(program, (left, top), (left + width, top + height))

                    requests = self.server.requests()
                    self.assertEqual([r["path"] for r in requests], paths)
                    token = requests[0]
                    self.assertEqual(
                        (token["method"], token["query"], token["body_hex"]),
                        ("GET", f"grant_type=client_credentials&client_id={CLIENT_ID}"
                                f"&client_secret={SECRET}", ""))
                    if len(requests) > 1:
                        self.check_recognition_request(requests[1], width, height, expected_rgb)

                    e2e.wait_for(lambda: marker.poll() is not None, 5,
                                 "the program to take the clipboard")
                    self.assertEqual(self.clipboard_text(), clipboard)
                    if pane:
                        self.assertEqual(self.pane_text(program), pane)
                    # An empty pane is shown by the clipboard: the whole pane was copied to it.
                finally:
                    program.stop()
                self.assert_no_credential_in_output(program)

    def test_escape_stops_a_service_that_never_answers(self):
        # The token request gets no answer; its own limit would hold the window for 15 s.
        self.server.set_script({TOKEN_PATH: [{"hang": True}]})
        program = self.start_program()
        left, top, width, height = PLAIN
        self.recognise(program, (left, top), (left + width, top + height))
        e2e.wait_for(lambda: [r["path"] for r in self.server.requests()] == [TOKEN_PATH], 5,
                     "the token request")
        # A real key from the X server, which the wait must let in.
        self.desktop.xdotool("key", "--clearmodifiers", "Escape")
        # The window takes keys again (its Select All and Copy below), and the pane and the
        # clipboard kept what they held.
        self.assertEqual(self.pane_text(program), STALE)
        self.assertEqual([r["path"] for r in self.server.requests()], [TOKEN_PATH])
        program.stop()
        self.assert_no_credential_in_output(program)

    def check_recognition_request(self, request, width, height, expected_rgb):
        self.assertEqual(request["method"], "POST")
        self.assertEqual(request["query"], "access_token=" + TOKEN)
        self.assertEqual(request["headers"].get("content-type"),
                         "application/x-www-form-urlencoded")
        body = bytes.fromhex(request["body_hex"]).decode("ascii")
        self.assertTrue(body.startswith("image="), body[:40])
        value = body[len("image="):]
        # Base64's "+", "/" and "=" travel percent-encoded; nothing else needs to.
        self.assertRegex(value, r"^(?:[A-Za-z0-9]|%2B|%2F|%3D)+$")
        png = base64.b64decode(urllib.parse.unquote(value), validate=True)
        self.assertEqual(e2e.png_size(png), (width, height))
        self.assertEqual((png[24], png[25]), (8, 2), "not an 8-bit RGB PNG")
        sent = os.path.join(self.desktop.tmp, "sent.png")
        with open(sent, "wb") as f:
            f.write(png)
        self.assertTrue(e2e.image_rgb(sent) == expected_rgb,
                        f"the PNG sent is not the screen at {width}x{height}")


# Rendered on the screen for the local engine: one Chinese line and one English line.
LOCAL_LINES = ["识别结果放进可编辑的文本框", "The quick brown fox jumps over the lazy dog."]
LOCAL_CARD = (300, 420, 760, 130)  # left, top, width, height of the white card


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        diagonal, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            diagonal, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, diagonal + (ca != cb))
    return row[len(b)]


class RecogniseWithoutKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.start_desktop_and_server(cls)
        left, top, width, height = LOCAL_CARD
        fonts = ["/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"]
        picture = os.path.join(cls.desktop.tmp, "text.png")
        args = ["convert", "-size", f"{W}x{H}", "xc:#5a6a7a", "-fill", "white",
                "-draw", f"rectangle {left},{top} {left + width},{top + height}", "-fill", "#202020"]
        for i, (line, font) in enumerate(zip(LOCAL_LINES, fonts)):
            args += ["-font", font, "-pointsize", "15", "-annotate",
                     f"+{left + 20}+{top + 45 + 50 * i}", line]
        subprocess.run(args + ["-type", "TrueColor", "-depth", "8", picture], check=True,
                       timeout=60)
        rgb = e2e.image_rgb(picture)
        cls.desktop.run(["display", "-window", "root", picture], check=False)
        e2e.wait_for(lambda: cls.desktop.root_rgb() == rgb, 10,
                     "the text to show as the screen's background")

    def test_text_is_read_on_the_machine(self):
        # No key file and no default keys: the local engine reads; the service would be this
        # fake, which records every request.
        self.server.set_script({})
        deploy = {
            "api_host": f"127.0.0.1:{self.server.port}",
            "ca_file": self.server.ca_file,
            "manifest_url": f"https://127.0.0.1:{e2e.closed_loopback_port()}"
                            f"{e2e.MANIFEST_PATH}"}
        # The copy stands in a folder of its own, without the models that stand beside the
        # build's program (a copy without them says so, and reads with Tesseract): it is given
        # the build's, as an install has them.
        models = os.path.join(os.path.dirname(os.path.abspath(EXE)), "ocr-models")
        if os.path.isdir(models):
            deploy["ocr_models_dir"] = models
        program = e2e.Program(self.desktop, EXE, deploy)
        program.start()
        self.addCleanup(program.stop)
        program.wait_main_window()
        marker = self.desktop.own_clipboard_text(MARKER)
        program.open_overlay("ctrl+alt+o")
        left, top, width, height = LOCAL_CARD
        e2e.drag(self.desktop, (left + 2, top + 2), (left + width - 2, top + height - 2))
        # The engine loads on this first recognition, which takes a while on a busy machine.
        program.wait_capture_done(timeout=60)
        e2e.wait_for(lambda: marker.poll() is not None, 10, "the pane to reach the clipboard")
        text = self.desktop.clipboard_bytes("UTF8_STRING").decode("utf-8")
        lines = text.split("\n")
        self.assertEqual(len(lines), 2, text)
        self.assertLessEqual(edit_distance(lines[0], LOCAL_LINES[0]), 1, text)
        self.assertLessEqual(edit_distance(lines[1], LOCAL_LINES[1]), 1, text)
        self.assertEqual(self.server.requests(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
