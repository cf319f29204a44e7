"""Start-up against a fake HTTPS manifest server: the update notice in the window title and
the probe's lines on standard output, for the manifest answers that matter and for no
server at all."""

import os
import time
import unittest

import e2e_support as e2e

EXE = e2e.executable_from_argv()
BOM = b"\xef\xbb\xbf"
NOTICE_11 = "  最新版为V1.1，您需要升级。"

# name, status and body served (None: nothing listens), title suffix, newversion line.
CASES = [
    ("newer 1.1", 200, b'{"newversion": 1.1}', NOTICE_11, "1.1"),
    ("same 1.0", 200, b'{"newversion": 1.0}', "", "1.0"),
    ("integer 2 after a BOM", 200, BOM + b'{"other": [1], "newversion": 2}',
     "  最新版为V2，您需要升级。", "2"),
    ("status 404", 404, b'{"newversion": 1.1}', "", None),
    ("no server", None, None, "", None),
]


class StartupTitle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.start_desktop_and_server(cls)

    def start_program(self, status, body, path=e2e.MANIFEST_PATH):
        if status is None:
            url = f"https://127.0.0.1:{e2e.closed_loopback_port()}{path}"
        else:
            self.server.set_script({path: [e2e.reply(status, body)]})
            url = f"https://127.0.0.1:{self.server.port}{path}"
        ca_copy = "trusted-ca.pem"
        program = e2e.Program(self.desktop, EXE, {"manifest_url": url, "ca_file": ca_copy})
        # A relative ca_file is read from the folder that holds deploy.ini.
        with open(self.server.ca_file, "rb") as src, \
                open(os.path.join(program.folder, ca_copy), "wb") as dst:
            dst.write(src.read())
        return program, url

    def test_title_and_probe_output(self):
        for name, status, body, suffix, newversion_line in CASES:
            with self.subTest(name):
                program, url = self.start_program(status, body)
                # The window shows first; the probe answers in the background.
                expected = ["DPI Scale:  1.0"]
                if status is not None:
                    expected.append(f"get网页[{url}]结果代码： {status}")
                if newversion_line is not None:
                    expected.append(newversion_line)
                with program:
                    window = program.wait_main_window()
                    e2e.wait_for(lambda: len(program.stdout_lines()) >= len(expected), 10,
                                 "the probe's lines")
                    e2e.wait_for(lambda: self.desktop.window_name(window) == e2e.TITLE_PREFIX
                                 + suffix, 5, "the title as the probe's answer makes it")
                    # A moment more, for anything that should not be there.
                    time.sleep(0.3)
                    title = self.desktop.window_name(window)
                    lines = program.stdout_lines()
                self.assertEqual(title, e2e.TITLE_PREFIX + suffix)
                if status is not None:
                    self.assertEqual([(r["method"], r["path"], r["query"])
                                      for r in self.server.requests()],
                                     [("GET", e2e.MANIFEST_PATH, "")])
                self.assertEqual(lines, expected, program.stderr_text())

    def test_address_with_percent_signs_is_printed_as_it_is(self):
        # "%2" in the address must not be taken for the status code's place holder.
        path = "/down%2F2%201/ocr_updata.json"
        program, url = self.start_program(200, b'{"newversion": 1.0}', path)
        with program:
            program.wait_main_window()
            e2e.wait_for(lambda: len(program.stdout_lines()) >= 2, 10, "the probe's line")
            lines = program.stdout_lines()
        self.assertEqual(lines[1], f"get网页[{url}]结果代码： 200")
        self.assertEqual([r["path"] for r in self.server.requests()], [path])

    def test_hovered_button_stays_flat_and_its_tip_stays_open(self):
        program, _ = self.start_program(None, None)
        with program:
            window = program.wait_main_window()
            program.wait_settled()
            info = self.desktop.window_info(window)
            w = e2e.SCREEN_W
            bx, by = info["x"] + 3 * e2e.TOOLBAR_BUTTON, info["y"]  # 整理
            # Inside the tip once it shows (white, beside its black border), on the picture
            # before.
            tip_x, tip_y = bx + 26, by + 21
            before = self.desktop.root_rgb()
            row = e2e.pixel(before, w, info["x"] + 470, by + 17)  # the row right of the buttons
            self.assertNotEqual(e2e.pixel(before, w, tip_x, tip_y), e2e.WHITE)

            # The pointer rests where the tip overlaps its own button.
            self.desktop.xdotool("mousemove", bx + 30, by + 28)
            time.sleep(1.0)
            seen = []
            for _ in range(12):
                rgb = self.desktop.root_rgb()
                seen.append(e2e.pixel(rgb, w, tip_x, tip_y) == e2e.WHITE)
                time.sleep(0.1)
            self.assertTrue(all(seen), f"the tip came and went: {seen}")

            # Hovered, the button draws no raised panel: its top and left border rows keep
            # the row's colour.
            for k in range(e2e.TOOLBAR_BUTTON - 14):
                self.assertEqual(e2e.pixel(rgb, w, bx + k, by), row, f"top border at {k}")
                self.assertEqual(e2e.pixel(rgb, w, bx, by + k), row, f"left border at {k}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
