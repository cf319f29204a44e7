"""The keys on a real X display with another program in front: from anywhere when the user
turned that on (the user's own key among them), only in the program's windows when not, and a
second start with an action handing it to the program that runs."""

import os
import subprocess
import time
import unittest

import e2e_support as e2e

EXE = e2e.executable_from_argv()


class KeysFromAnywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = e2e.Desktop().start()
        cls.addClassCleanup(cls.desktop.stop)

    def start_program(self, keys):
        port = e2e.closed_loopback_port()
        self.program = e2e.Program(self.desktop, EXE, {
            "manifest_url": f"https://127.0.0.1:{port}{e2e.MANIFEST_PATH}"})
        with open(os.path.join(self.program.cwd, "vt_config.ini"), "w", encoding="utf-8") as f:
            f.write("[ocr]\nclient_id = \nsecret = \n\n[keys]\n" + keys)
        self.program.start()
        self.addCleanup(self.program.stop)
        self.program.wait_main_window()
        self.program.wait_settled()

    def another_program_in_front(self):
        """A window of another program, with the focus."""
        other = self.desktop.spawn_helper(["xmessage", "-geometry", "300x100+700+500",
                                           "another program"])
        self.addCleanup(e2e.stop_process, other)
        window = e2e.wait_for(lambda: (self.desktop.run(
            ["xdotool", "search", "--sync", "--onlyvisible", "--class", "xmessage"],
            check=False).stdout.split() or [None])[0], 10, "the other program's window")
        self.desktop.xdotool("windowactivate", "--sync", window)
        e2e.wait_for(lambda: self.desktop.active_window() == int(window), 5,
                     "the other program to have the focus")
        return window

    def press(self, keys):
        self.desktop.xdotool("key", "--clearmodifiers", keys)

    def overlay_opens(self, within):
        deadline = time.monotonic() + within
        while time.monotonic() < deadline:
            if self.desktop.full_screen_overlays():
                return True
            time.sleep(0.05)
        return False

    def close_overlay(self):
        # The close button sits against the right edge, centred vertically.
        self.desktop.xdotool("mousemove", e2e.SCREEN_W - 8, e2e.SCREEN_H // 2, "click", 1)
        e2e.wait_for(lambda: not self.desktop.full_screen_overlays(), 10, "the overlay to close")
        e2e.wait_for(self.program.viewable, 5, "the main window to come back")

    def test_keys_from_anywhere_with_the_users_key(self):
        self.start_program("global = true\nrecognise = Ctrl+Shift+F9\n")
        self.another_program_in_front()
        self.press("ctrl+shift+F9")
        self.assertTrue(self.overlay_opens(10), "the user's key did not open the overlay")
        self.close_overlay()
        # The screenshot key, its default, from anywhere too.
        self.another_program_in_front()
        self.press("ctrl+alt+p")
        self.assertTrue(self.overlay_opens(10), "Ctrl+Alt+P did not open the overlay")
        self.close_overlay()

    def test_keys_in_the_programs_windows_only_by_default(self):
        self.start_program("")
        self.another_program_in_front()
        self.press("ctrl+alt+o")
        self.assertFalse(self.overlay_opens(1.5), "the key acted in another program's window")
        # In the program's own window it acts as ever.
        self.program.open_overlay("ctrl+alt+o")
        self.close_overlay()

    def test_second_start_hands_its_action_to_the_running_one(self):
        self.start_program("")
        self.another_program_in_front()
        started = time.monotonic()
        second = subprocess.run([self.program.exe, "--recognise"], cwd=self.program.cwd,
                                env=self.desktop.env(), capture_output=True, timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr.decode(errors="replace"))
        self.assertLess(time.monotonic() - started, 10, "the second start did not end at once")
        self.assertTrue(self.overlay_opens(10), "the running program did not open the overlay")
        self.close_overlay()
        unknown = subprocess.run([self.program.exe, "--recognize"], cwd=self.program.cwd,
                                 env=self.desktop.env(), capture_output=True, timeout=30)
        self.assertEqual(unknown.returncode, 2)
        self.assertIn(b"--recognise", unknown.stderr)


if __name__ == "__main__":
    unittest.main(argv=[__file__], verbosity=2)
