"""The dialogs from the toolbar on a real X display: the API configuration dialog typed into
and saved by hand, the update check against a fake manifest server whose prompt, answered
with OK, opens the download page in the browser named by $BROWSER, and the main window closed
through the window manager while other windows are open, which ends the program."""

import json
import os
import stat
import subprocess
import unittest

import e2e_support as e2e

EXE = e2e.executable_from_argv()

CONFIG, SPONSOR, UPDATE = e2e.CONFIG, e2e.SPONSOR, e2e.UPDATE
CONFIG_TITLE, SPONSOR_TITLE = e2e.CONFIG_TITLE, e2e.SPONSOR_TITLE
API_KEY = "e2eApiKey42"
SECRET = "e2e%Secret=7;x"
DOWNLOAD_URL = "https://download.example.org/kestrune/get?from=e2e&v=2"

class Dialogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.start_desktop_and_server(cls)

    def click(self, window, x, y):
        info = self.desktop.window_info(window)
        self.desktop.xdotool("mousemove", info["x"] + x, info["y"] + y, "click", 1)

    def close_box(self, program, title):
        """Answers the box titled `title` with Return (its default button) and waits for it to
        go."""
        box = program.wait_window_named(title)
        self.desktop.xdotool("windowactivate", "--sync", box)
        e2e.wait_for(lambda: self.desktop.active_window() == box, 5, f"{title} to have the focus")
        self.desktop.xdotool("key", "Return")
        e2e.wait_for(lambda: not program.windows_named(title), 5, f"{title} to close")

    def test_configuration_saved_from_the_toolbar(self):
        url = f"https://127.0.0.1:{e2e.closed_loopback_port()}{e2e.MANIFEST_PATH}"
        program = e2e.Program(self.desktop, EXE, {"manifest_url": url})
        ini = os.path.join(program.cwd, "vt_config.ini")
        with program:
            program.wait_main_window()
            program.wait_settled()
            program.click_toolbar(CONFIG)
            dialog = program.wait_window_named(CONFIG_TITLE)
            info = e2e.wait_for(lambda: self.desktop.window_info(dialog), 5, "the dialog's size")
            # As wide as ever, as tall as the keys below the fields need.
            width, height = info["width"], info["height"]
            self.assertEqual(width, 350)
            self.assertGreaterEqual(height, 180)

            # The window maps before its first paint, so it is read until the two fields and
            # the save button below everything are drawn.
            seen = []

            def drawn():
                rgb = self.desktop.window_rgb(dialog)
                fields = (e2e.field_rows(rgb, width, height)
                          if len(rgb) == width * height * 3 else [])
                seen[:] = [fields]
                # The key fields first; the keys' own fields below them are white too.
                if len(fields) < 2:
                    return None
                fields = fields[:2]
                try:
                    button = e2e.last_box(rgb, width, height)
                except AssertionError:
                    return None
                return (fields, button) if button[1] > fields[1][1] else None

            try:
                fields, button = e2e.wait_for(drawn, 5, "the dialog's fields to be drawn")
            except AssertionError as e:
                raise AssertionError(f"{e}; white field bands last seen: {seen}") from None
            (api_top, api_bottom, api_x), (secret_top, secret_bottom, secret_x) = fields

            self.click(dialog, api_x + 20, (api_top + api_bottom) // 2)
            self.desktop.xdotool("type", "--delay", "20", API_KEY)
            self.click(dialog, secret_x + 20, (secret_top + secret_bottom) // 2)
            self.desktop.xdotool("type", "--delay", "20", SECRET)
            self.assertFalse(os.path.exists(ini))
            self.click(dialog, (button[0] + button[2]) // 2, (button[1] + button[3]) // 2)

            self.close_box(program, "提示")
            with open(ini, "rb") as f:
                content = f.read()
            mode = stat.S_IMODE(os.stat(ini).st_mode)
            # The dialog stays open after saving.
            self.assertEqual(program.windows_named(CONFIG_TITLE), [dialog])
        self.assertEqual(content, f"[ocr]\nclient_id = {API_KEY}\nsecret = {SECRET}\n\n".encode())
        self.assertEqual(mode, 0o600)
        self.assertNotIn(SECRET, "\n".join(program.stdout_lines()) + program.stderr_text())

    def test_closing_the_main_window_ends_the_program(self):
        url = f"https://127.0.0.1:{e2e.closed_loopback_port()}{e2e.MANIFEST_PATH}"
        program = e2e.Program(self.desktop, EXE, {"manifest_url": url})
        with program:
            program.wait_main_window()
            program.wait_settled()
            program.click_toolbar(SPONSOR)
            sponsor = program.wait_window_named(SPONSOR_TITLE)
            program.click_toolbar(CONFIG)
            dialog = program.wait_window_named(CONFIG_TITLE)

            # Closed as a user closes it: Alt+F4 makes the window manager ask the program to
            # close its main window, while the other two stay open.
            program.focus()
            self.desktop.xdotool("key", "--clearmodifiers", "alt+F4")
            try:
                status = program.proc.wait(timeout=5 * e2e.SLACK)
            except subprocess.TimeoutExpired:
                self.fail(f"the program still runs {5 * e2e.SLACK} s after its main window was "
                          f"closed; windows left: {program.windows_named(SPONSOR_TITLE)} "
                          f"{program.windows_named(CONFIG_TITLE)}")
            self.assertEqual(status, 0, program.stderr_text())
        for window in (sponsor, dialog, program.window):
            self.assertIsNone(self.desktop.window_info(window), f"window {window} outlived it")

    def test_update_prompt_opens_download_page(self):
        self.server.set_script({e2e.MANIFEST_PATH: [e2e.reply(200, b'{"newversion": 2}')]})
        url = f"https://127.0.0.1:{self.server.port}{e2e.MANIFEST_PATH}"
        record = os.path.join(self.desktop.tmp, "browser-calls.txt")
        browser = os.path.join(self.desktop.tmp, "record-browser.sh")
        with open(browser, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" >> '{record}'\n")
        os.chmod(browser, 0o755)
        # xdg-open prefers the desktop's handler of https addresses to $BROWSER: a machine
        # with a browser installed has one. Folders of their own leave it only $BROWSER.
        xdg = os.path.join(self.desktop.tmp, "xdg-empty")
        os.makedirs(xdg, exist_ok=True)
        program = e2e.Program(self.desktop, EXE,
                              {"manifest_url": url, "ca_file": self.server.ca_file,
                               "download_url": DOWNLOAD_URL},
                              env={"BROWSER": browser, "XDG_DATA_DIRS": xdg,
                                   "XDG_DATA_HOME": xdg, "XDG_CONFIG_DIRS": xdg,
                                   "XDG_CONFIG_HOME": xdg})
        with program:
            window = program.wait_main_window()
            program.wait_settled()
            # The start-up probe answers in the background, after the window shows.
            title = e2e.TITLE_PREFIX + "  最新版为V2，您需要升级。"
            e2e.wait_for(lambda: self.desktop.window_name(window) == title, 10,
                         "the update notice in the title")
            program.click_toolbar(UPDATE)
            self.close_box(program, "更新提示")
            calls = e2e.wait_for(
                lambda: os.path.exists(record) and open(record).read().splitlines(), 10,
                "the browser to be started")
            # The check leaves the title as start-up set it.
            self.assertEqual(self.desktop.window_name(window), title)
            lines = program.stdout_lines()
        self.assertEqual(calls, [DOWNLOAD_URL])
        self.assertEqual(len(self.server.requests()), 2)

        after_window = lines[lines.index("DPI Scale:  1.0") + 1:]
        # First the start-up probe's lines, then the check's.
        self.assertEqual(after_window[:2], [f"get网页[{url}]结果代码： 200", "2"], lines)
        after_start = after_window[2:]
        self.assertEqual(len(after_start), 4, lines)
        self.assertEqual(after_start[0], f"get网页[{url}]结果代码： 200")
        self.assertEqual(json.loads(after_start[1]), {"newversion": 2})
        self.assertEqual(after_start[2], "updata")
        # The prompt's answer: Return chose OK.
        self.assertEqual(after_start[3], "True")


if __name__ == "__main__":
    unittest.main(verbosity=2)
