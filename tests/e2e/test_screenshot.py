"""Screenshot mode on a real X display: Ctrl+Alt+P, a drag on the overlay, and what lands
on the clipboard and in the main pane; a drag too small to count and the close button."""

import os
import time
import unittest

import e2e_support as e2e

EXE = e2e.executable_from_argv()

W, H = e2e.SCREEN_W, e2e.SCREEN_H


def find_block(haystack, hay_width, block, block_width, block_height):
    """Top-left (x, y) of an exact copy of `block` inside `haystack` (both raw RGB), or None."""
    row_bytes = block_width * 3
    first_row = block[:row_bytes]
    hay_stride = hay_width * 3
    hay_height = len(haystack) // hay_stride
    for y in range(hay_height - block_height + 1):
        line = haystack[y * hay_stride:(y + 1) * hay_stride]
        at = line.find(first_row)
        while at != -1:
            if at % 3 == 0 and all(
                    haystack[(y + r) * hay_stride + at:(y + r) * hay_stride + at + row_bytes]
                    == block[r * row_bytes:(r + 1) * row_bytes] for r in range(block_height)):
                return at // 3, y
            at = line.find(first_row, at + 1)
    return None


class ScreenshotMode(unittest.TestCase):
    # The program's environment beyond the desktop's.
    ENV = {}

    @classmethod
    def setUpClass(cls):
        cls.desktop = e2e.Desktop().start()
        cls.addClassCleanup(cls.desktop.stop)
        cls.pattern, cls.pattern_rgb = e2e.show_pattern(cls.desktop)

    def setUp(self):
        port = e2e.closed_loopback_port()
        self.program = e2e.Program(self.desktop, EXE, {
            "manifest_url": f"https://127.0.0.1:{port}{e2e.MANIFEST_PATH}"}, env=self.ENV)
        self.program.start()
        self.addCleanup(self.program.stop)
        self.window = self.program.wait_main_window()

    def open_overlay(self):
        return self.program.open_overlay("ctrl+alt+p")

    def main_window_viewable(self):
        return self.program.viewable()

    def test_up_left_drag_captures_the_rectangle_as_drawn(self):
        self.open_overlay()
        e2e.drag(self.desktop, (300, 300), (100, 200))

        e2e.wait_for(lambda: {"image/png", "image/bmp"} <= set(self.desktop.clipboard_targets()),
                     10, "the screenshot on the clipboard as image/png and image/bmp")
        expected = e2e.image_rgb(self.pattern, crop="200x100+100+200")

        png = self.desktop.clipboard_bytes("image/png")
        self.assertEqual(e2e.png_size(png), (200, 100))
        clip_png = os.path.join(self.desktop.tmp, "clip.png")
        with open(clip_png, "wb") as f:
            f.write(png)
        self.assertTrue(e2e.image_rgb(clip_png) == expected,
                        "the PNG on the clipboard is not the screen at 200x100+100+200")

        clip_bmp = os.path.join(self.desktop.tmp, "clip.bmp")
        with open(clip_bmp, "wb") as f:
            f.write(self.desktop.clipboard_bytes("image/bmp"))
        self.assertTrue(e2e.image_rgb(clip_bmp) == expected,
                        "the BMP on the clipboard is not the screen at 200x100+100+200")

        self.assertEqual(self.desktop.full_screen_overlays(), [])
        e2e.wait_for(self.main_window_viewable, 5, "the main window to be restored")
        e2e.wait_for(lambda: self.desktop.active_window() == self.window, 5,
                     "the main window to get the focus back")

        # The picture shows in the main pane pixel for pixel. The window may still be settling
        # back into place, so its geometry is read afresh on every look.
        def picture_in_window():
            info = self.desktop.window_info(self.window)
            x, y, w, h = info["x"], info["y"], info["width"], info["height"]
            screen = self.desktop.root_rgb()
            window = b"".join(screen[(y + r) * W * 3 + x * 3:(y + r) * W * 3 + (x + w) * 3]
                              for r in range(h))
            return find_block(window, w, expected, 200, 100)

        e2e.wait_for(picture_in_window, 5, "the captured picture in the main window",
                     interval=0.2)

    def test_small_drag_is_ignored_and_close_cancels(self):
        marker = self.desktop.own_clipboard_text("kestrune e2e marker")
        overlay = self.open_overlay()

        e2e.drag(self.desktop, (500, 200), (509, 400))  # 9 px wide, 200 px high
        # Nothing to poll for: the overlay must simply still be there a moment later.
        time.sleep(0.5)
        self.assertEqual(self.desktop.full_screen_overlays(), [overlay])
        self.assertFalse(self.main_window_viewable())
        self.assertIsNone(marker.poll(), "the clipboard was taken over by a dropped selection")
        self.assertNotIn("image/png", self.desktop.clipboard_targets())

        # The close button sits against the right edge, centred vertically.
        self.desktop.xdotool("mousemove", W - 8, H // 2, "click", 1)
        e2e.wait_for(lambda: not self.desktop.full_screen_overlays(), 5,
                     "the overlay to close")
        e2e.wait_for(self.main_window_viewable, 5, "the main window to be restored")
        self.assertIsNone(marker.poll(), "cancelling changed the clipboard")
        self.assertEqual(self.desktop.clipboard_bytes("UTF8_STRING").decode(),
                         "kestrune e2e marker")


class ScreenshotModeUnderQtScaling(ScreenshotMode):
    """The same with Qt's scaling variables set, as KDE sets them for a scaled display: the
    overlay still covers the screen exactly and a capture holds every pixel dragged over."""
    ENV = {"QT_SCALE_FACTOR": "1.5", "QT_SCREEN_SCALE_FACTORS": "1.25",
           "QT_AUTO_SCREEN_SCALE_FACTOR": "1"}


if __name__ == "__main__":
    unittest.main(verbosity=2)
