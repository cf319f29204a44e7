"""The text tools from the toolbar on a real X display: the paragraph tidy on OCR-shaped
text, and a translation against a fake Baidu service over HTTPS that widens the window, is
copied from the translation pane's own button and is folded away by the collapse button."""

import itertools
import json
import unittest
import urllib.parse

import e2e_support as e2e

EXE = e2e.executable_from_argv()

# Toolbar places, counted from the left edge.
TIDY, TRANSLATE, COPY, PASTE, EXPORT, COLLAPSE = 3, 4, 6, 7, 8, 13
BUTTON = e2e.TOOLBAR_BUTTON
NARROW, WIDE = (500, 405), (940, 405)

# A point inside the main pane in either layout, relative to the client area.
PANE_POINT = (100, 120)

CLIENT_ID = "e2eApiKey42"
# "+" and "/" must reach the service percent-encoded to survive the query.
SECRET = "e2e+Secret/77"
TOKEN = "tok"
TOKEN_PATH = "/oauth/2.0/token"
TRANSLATE_PATH = "/rpc/2.0/mt/texttrans/v1"

# Recognised text as the OCR client leaves it: five printed lines of 20, 20, 8, 20 and 20
# characters, each ending in a line break. The 8-character line and the empty line behind
# the last break are short, so only their breaks survive. Every line is distinct, so a
# join in the wrong order shows.
OCR_LINES = ["abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST", "uvwxyzUV",
             "klmnopqrstKLMNOPQRST", "WXYZwxyzabcdABCDefgh"]
OCR_TEXT = "".join(line + "\n" for line in OCR_LINES)
TIDIED = "".join(OCR_LINES[:3]) + "\n" + "".join(OCR_LINES[3:]) + "\n"

SOURCE = "你好\n世界"
# The body as it must travel: one line of ASCII, the Chinese as \\u escapes and the line
# break as JSON's two-character escape; the members may come in any order.
BODY_MEMBERS = ['"from": "auto"', '"to": "auto"',
                r'"q": "\u4f60\u597d\n\u4e16\u754c"']
TRANSLATION = {"result": {"trans_result": [{"dst": "Hello"}, {"dst": "World"}]}}


class TextTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        e2e.start_desktop_and_server(cls)

    def start_program(self):
        program = e2e.start_with_keys(self, EXE, CLIENT_ID, SECRET)
        program.focus()
        program.wait_settled()
        return program

    # --- helpers ----------------------------------------------------------------------
    def clipboard_text(self):
        return self.desktop.clipboard_bytes("UTF8_STRING").decode("utf-8")

    def take_clipboard(self, action, what, owner=None):
        """Runs `action` while a sentinel owns the clipboard; returns the clipboard's text
        once the program has taken it over. `owner`, a helper that owns the clipboard
        already, serves as the sentinel instead of a new one."""
        sentinel = owner or self.desktop.own_clipboard_text("kestrune e2e sentinel")
        action()
        e2e.wait_for(lambda: sentinel.poll() is not None, 5, what)
        return self.clipboard_text()

    def paste_with_button(self, program, text):
        """Clicks the paste button while a helper serves `text`, and returns the helper for
        the next clipboard step to use as its sentinel. The program may handle the click
        only later, so a new sentinel could take the clipboard first and be pasted instead;
        the helper keeps `text` there until the program's own copy takes it over, and the
        program handles that copy after the paste."""
        owner = self.desktop.own_clipboard_text(text)
        program.click_toolbar(PASTE)
        return owner

    def pane_text(self, program, owner=None):
        """The main pane's text as its own Select All and Copy put it on the clipboard;
        `owner` as for take_clipboard."""
        def select_all_and_copy():
            info = self.desktop.window_info(program.window)
            self.desktop.xdotool("mousemove", info["x"] + PANE_POINT[0],
                                 info["y"] + PANE_POINT[1], "click", 1,
                                 "key", "--clearmodifiers", "ctrl+a",
                                 "key", "--clearmodifiers", "ctrl+c")
        return self.take_clipboard(select_all_and_copy, "the pane's copy to take the clipboard",
                                   owner)

    def wait_size(self, program, size, what):
        def has_size():
            info = self.desktop.window_info(program.window)
            return info and (info["width"], info["height"]) == size

        e2e.wait_for(has_size, 5, what)

    def right_hand_buttons(self, program):
        """The left edges of the copy-translation and export-translation buttons in the
        client area, found by their pictures: they share them with the copy and export
        buttons, and their place depends on how wide the panes row turned out. None while
        either is missing."""
        info = self.desktop.window_info(program.window)
        width, height = info["width"], info["height"]
        rgb = self.desktop.window_rgb(program.window)
        if len(rgb) != width * height * 3:
            return None

        def patch(x):
            return [rgb[(y * width + x) * 3:(y * width + x + BUTTON) * 3] for y in range(BUTTON)]

        copy, export = patch(COPY * BUTTON), patch(EXPORT * BUTTON)
        # Scanned from the right edge leftwards, stopping short of the left-hand buttons.
        for x in range(width - BUTTON, (COLLAPSE + 2) * BUTTON - 1, -1):
            if patch(x) == copy:
                return (x, x - BUTTON) if patch(x - BUTTON) == export else None
        return None

    # --- tests ------------------------------------------------------------------------
    def test_tidy_button_joins_the_wrapped_lines(self):
        program = self.start_program()
        owner = self.paste_with_button(program, OCR_TEXT)
        self.assertEqual(self.pane_text(program, owner), OCR_TEXT)

        program.click_toolbar(TIDY)
        # The tidy rewrites the pane in the button's handler; the copy taken after it is
        # handled afterwards.
        self.assertEqual(self.pane_text(program), TIDIED)
        self.assertEqual(self.server.requests(), [])

    def test_translate_button_widens_and_collapse_narrows(self):
        self.server.set_script({
            TOKEN_PATH: [e2e.reply(200, json.dumps({"access_token": TOKEN}).encode())],
            TRANSLATE_PATH: [e2e.reply(200, json.dumps(TRANSLATION).encode())]})
        program = self.start_program()
        # Widening keeps the left edge, and the narrow window sits in the middle of the
        # screen, so the wide one would reach past the screen's right edge, where its
        # right-hand buttons could be neither seen nor clicked.
        self.desktop.xdotool("windowmove", "--sync", program.window, 0, 0)
        program.wait_settled()
        owner = self.paste_with_button(program, SOURCE)
        self.assertEqual(self.pane_text(program, owner), SOURCE)

        program.click_toolbar(TRANSLATE)
        self.wait_size(program, WIDE, "the window to widen to 940x405")

        requests = self.server.requests()
        self.assertEqual([(r["method"], r["path"]) for r in requests],
                         [("POST", TOKEN_PATH), ("POST", TRANSLATE_PATH)])
        token, translation = requests
        self.assertEqual(sorted(urllib.parse.parse_qsl(token["query"], strict_parsing=True)),
                         [("client_id", CLIENT_ID), ("client_secret", SECRET),
                          ("grant_type", "client_credentials")])
        self.assertEqual(token["body_hex"], "")
        self.assertNotIn("content-type", token["headers"])

        self.assertEqual(translation["query"], "access_token=" + TOKEN)
        self.assertEqual(translation["headers"].get("content-type"), "application/json")
        self.assertEqual(translation["headers"].get("accept"), "application/json")
        body = bytes.fromhex(translation["body_hex"])
        self.assertIn(body, {("{" + ", ".join(order) + "}").encode("ascii")
                             for order in itertools.permutations(BODY_MEMBERS)})

        responses = [line for line in program.stdout_lines() if line.startswith("response ")]
        self.assertEqual(len(responses), 1, program.stdout_lines())
        self.assertIn("Hello", responses[0])
        self.assertIn("World", responses[0])

        # With the pointer off the window no button shows its hover frame, so the pictures
        # can be matched.
        self.desktop.xdotool("mousemove", 1, 1)
        copy_x, _ = e2e.wait_for(lambda: self.right_hand_buttons(program), 5,
                                 "the copy-translation button at the toolbar's right end")
        info = self.desktop.window_info(program.window)

        def copy_translation():
            self.desktop.xdotool("mousemove", info["x"] + copy_x + BUTTON // 2,
                                 info["y"] + BUTTON // 2, "click", 1)

        self.assertEqual(self.take_clipboard(copy_translation,
                                             "the translation to take the clipboard"),
                         "Hello\nWorld")
        # A successful translation leaves the source as it was.
        self.assertEqual(self.pane_text(program), SOURCE)

        program.click_toolbar(COLLAPSE)
        self.wait_size(program, NARROW, "the collapse button to narrow the window to 500x405")


if __name__ == "__main__":
    unittest.main(verbosity=2)
