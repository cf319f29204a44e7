"""Both modes on a Wayland desktop: headless sway with the real desktop portal (its wlr backend),
driven through wayvnc's virtual pointer and keyboard (tests/e2e/wayland/rig.sh brings it up).
Ctrl+Alt+P and a drag put exactly the dragged part of the desktop on the Wayland clipboard;
Ctrl+Alt+O and a drag over a QR code put its text in the pane, from which the pane's Ctrl+A and
Ctrl+C put it there. Needs root (the rig runs its desktop
as a user of its own).

usage: test_wayland.py EXE"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_support as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
RIG = os.path.join(HERE, "wayland", "rig.sh")
DRIVER = os.path.join(HERE, "wayland", "driver.py")
EXE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
W, H = 1280, 720
QR_TEXT = "https://example.org/kestrune/wayland?e2e=1"


class WaylandDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the Wayland rig runs as root (CI does)")
        cls.dir = tempfile.mkdtemp(prefix="kestrune-wl-")
        os.chmod(cls.dir, 0o755)
        cls.env = dict(os.environ, RIG_DIR=os.path.join(cls.dir, "rig"), RIG_MODE=f"{W}x{H}")
        cls.app = os.path.join(cls.dir, "app")
        os.makedirs(cls.app)
        # The desktop's picture: a pattern no two places of which look alike, the QR code in the
        # middle; shown unscaled, so the screenshot can be checked pixel for pixel.
        pattern = os.path.join(cls.app, "pattern.ppm")
        with open(pattern, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (W, H))
            f.write(bytes(c for y in range(H) for x in range(W)
                          for c in ((x * 7) % 256, (y * 5) % 256, (x + 3 * y) % 256)))
        qr_file = os.path.join(cls.app, "qr.png")
        subprocess.run(["qrencode", "-s", "6", "-m", "4", "-o", qr_file, QR_TEXT], check=True)
        cls.wall_file = os.path.join(cls.app, "wall.png")
        subprocess.run(["convert", pattern, qr_file, "-gravity", "center", "-composite",
                        "-type", "TrueColor", cls.wall_file], check=True)
        # The second output's: another pattern, at the output's own size.
        pattern2 = os.path.join(cls.app, "pattern2.ppm")
        with open(pattern2, "wb") as f:
            f.write(b"P6 800 600 255\n")
            f.write(bytes(c for y in range(600) for x in range(800)
                          for c in ((x * 3 + y) % 256, (x * 11) % 256, (y * 13) % 256)))
        cls.wall2_file = os.path.join(cls.app, "wall2.png")
        subprocess.run(["convert", pattern2, "-type", "TrueColor", cls.wall2_file], check=True)
        shutil.copy(EXE, os.path.join(cls.app, "kestrune-ocr"))
        shutil.copy(DRIVER, os.path.join(cls.app, "driver.py"))
        for name in os.listdir(cls.app):
            os.chmod(os.path.join(cls.app, name), 0o755)
        os.chmod(cls.app, 0o755)

        cls.rig("up")
        cls.addClassCleanup(cls.rig, "down")
        cls.rig("run", "swaymsg", "output", "*", "bg", cls.wall_file, "stretch")
        user = subprocess.run(["stat", "-c", "%U", os.path.join(cls.dir, "rig", "out")],
                              capture_output=True, text=True, check=True).stdout.strip()
        cls.work = os.path.join(cls.dir, "work")
        cls.out = os.path.join(cls.dir, "rig", "out")
        os.makedirs(cls.work)
        shutil.chown(cls.work, user)
        result = cls.rig("run", "/usr/bin/python3", os.path.join(cls.app, "driver.py"),
                         os.path.join(cls.app, "kestrune-ocr"), cls.work, cls.out,
                         cls.wall2_file,
                         capture=True, timeout=240)
        cls.seen = json.loads(result.stdout.strip().splitlines()[-1])

    @classmethod
    def tearDownClass(cls):
        # KESTRUNE_E2E_KEEP=1 keeps the rig's logs, the program's output and the pictures.
        if os.environ.get("KESTRUNE_E2E_KEEP") != "1":
            shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def rig(cls, *args, capture=False, timeout=120):
        result = subprocess.run(["bash", RIG, *args], env=cls.env, timeout=timeout, text=True,
                                stdout=subprocess.PIPE if capture else None)
        if result.returncode != 0:
            raise AssertionError(f"rig.sh {' '.join(args)} failed ({result.returncode}); "
                                 f"logs in {cls.env['RIG_DIR']}/log")
        return result

    def context(self):
        with open(os.path.join(self.out, "program.log"), errors="replace") as f:
            program = f.read()[-2000:]
        return ("\n".join(self.seen["log"]) + f"\nclipboard types: {self.seen.get('types')}"
                + "\nprogram output:\n" + program)

    def test_screenshot_mode_puts_the_dragged_part_on_the_clipboard(self):
        for step in ("started", "overlay_p", "closed_p", "refocused_p"):
            self.assertTrue(self.seen.get(step), f"{step}\n{self.context()}")
        clip = os.path.join(self.out, "clip.png")
        self.assertGreater(os.path.getsize(clip), 0, "no picture on the clipboard\n" + self.context())
        with open(clip, "rb") as f:
            self.assertEqual(e2e.png_size(f.read()), (200, 100))
        self.assertTrue(e2e.image_rgb(clip) == e2e.image_rgb(self.wall_file, crop="200x100+100+200"),
                        "the clipboard's picture is not the desktop at 200x100+100+200")

    def test_recognise_mode_reads_the_qr_code_into_the_pane(self):
        for step in ("started", "overlay_o", "closed_o", "refocused_o"):
            self.assertTrue(self.seen.get(step), f"{step}\n{self.context()}")
        self.assertEqual(self.seen.get("text", "").strip(), QR_TEXT, self.context())

    def test_overlay_on_the_monitor_of_the_window(self):
        for step in ("second_output", "moved_2", "overlay_2"):
            self.assertTrue(self.seen.get(step), f"{step}\n{self.context()}")
        # Exactly the second output, showing its own pixels under the overlay's tint (217,
        # 217, 217 at 60 %): the part of the portal's picture of the whole desktop that is it.
        self.assertEqual(self.seen["overlay_2"]["output"], "HEADLESS-2", self.context())
        self.assertEqual(self.seen["overlay_2"]["rect"],
                         {"x": 1280, "y": 0, "width": 800, "height": 600}, self.context())
        shown = e2e.image_rgb(os.path.join(self.out, "overlay2.png"))
        wall = e2e.image_rgb(self.wall2_file)
        self.assertEqual(len(shown), len(wall), "the second output's picture is not 800x600")
        off = 0
        for y in range(0, 600, 37):
            for x in range(0, 800, 41):
                if x >= 700 and 250 <= y <= 350:
                    continue  # the close button
                i = 3 * (y * 800 + x)
                for c in range(3):
                    if abs(shown[i + c] - round(wall[i + c] * 0.4 + 217 * 0.6)) > 3:
                        off += 1
        self.assertEqual(off, 0, f"{off} sampled channels differ from the tinted second output")

if __name__ == "__main__":
    unittest.main(verbosity=2)
