"""The Windows build end to end under Wine on a private Xvfb display: the packaged
kestrune-ocr.exe starts from a folder of its own, shows its title, and Ctrl+Alt+P with a drag
puts on the clipboard (CF_DIB, which Wine hands to X11 as image/bmp) exactly the screen under
the rectangle; the installer installs silently without administrator rights, and the program
started from its Start-menu shortcut saves the keys typed into its configuration dialog in
the shortcut's folder.

usage: test_wine.py DEPLOY_FOLDER/kestrune-ocr.exe WINE_RUN_SCRIPT
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import e2e_support as e2e

EXE = e2e.executable_from_argv()
WINE_RUN = os.path.abspath(sys.argv.pop(1))
W, H = e2e.SCREEN_W, e2e.SCREEN_H


class WindowsBuildUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = e2e.Desktop().start()
        cls.addClassCleanup(cls.desktop.stop)
        cls.pattern, cls.pattern_rgb = e2e.show_pattern(cls.desktop)

    def setUp(self):
        # The package's folder as a user has it, with a deploy.ini whose manifest address has
        # nobody listening; the working folder is another, writable one.
        self.folder = tempfile.mkdtemp(prefix="win-", dir=self.desktop.tmp)
        app = os.path.join(self.folder, "app")
        shutil.copytree(os.path.dirname(EXE), app)
        port = e2e.closed_loopback_port()
        with open(os.path.join(app, "deploy.ini"), "w", encoding="utf-8") as f:
            f.write(f"[deploy]\nmanifest_url = https://127.0.0.1:{port}{e2e.MANIFEST_PATH}\n")
        self.cwd = os.path.join(self.folder, "work")
        os.mkdir(self.cwd)
        self.log = open(os.path.join(self.folder, "output.txt"), "wb")
        self.addCleanup(self.log.close)
        self.app = app
        self.start_program()
        self.addCleanup(self.stop)

    def start_program(self, dpi=96):
        env = self.desktop.env(QT_QPA_PLATFORM="windows", KESTRUNE_WINE_TIMEOUT="200")
        self.proc = subprocess.Popen(
            [WINE_RUN, f"--dpi={dpi}", os.path.join(self.app, os.path.basename(EXE))],
            cwd=self.cwd, env=env,
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)

    def stop(self):
        e2e.stop_process(self.proc)
        subprocess.run([WINE_RUN, "--kill"], check=False, timeout=30, env=self.desktop.env())

    def output(self):
        with open(self.log.name, "rb") as f:
            return f.read().decode("utf-8", errors="replace")

    def wine(self, *args, prefix=None, timeout=240):
        env = self.desktop.env(QT_QPA_PLATFORM="windows")
        if prefix:
            env["KESTRUNE_WINEPREFIX"] = prefix
        return subprocess.run([WINE_RUN, *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout)

    def window_titled(self, name, prefix=False):
        listed = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--name", ""],
                                  check=False).stdout.split()
        for w in listed:
            title = self.desktop.run(["xdotool", "getwindowname", w], check=False, text=False)
            text = title.stdout.decode("utf-8", errors="replace").removesuffix("\n")
            if text == name or (prefix and text.startswith(name)):
                return int(w)
        return None

    def click(self, window, x, y):
        info = self.desktop.window_info(window)
        self.desktop.xdotool("mousemove", info["x"] + x, info["y"] + y, "click", 1)

    def main_window(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"the program ended with {self.proc.returncode}:\n{self.output()}")
        return self.window_titled(e2e.TITLE_PREFIX, prefix=True)

    def overlay(self):
        """A viewable window over the whole screen (Wine's are managed windows, not
        override-redirect ones as Qt makes them on X11)."""
        tree = self.desktop.run(["xwininfo", "-root", "-children"]).stdout
        for m in re.finditer(r"^\s*(0x[0-9a-f]+) .*\s(\d+)x(\d+)\+0\+0\s", tree, re.M):
            if (int(m.group(2)), int(m.group(3))) == (W, H):
                info = self.desktop.window_info(m.group(1))
                if info and info["viewable"]:
                    return int(m.group(1), 16)
        return None

    def screenshot_is_exact(self, window):
        # Whatever an earlier capture left on the clipboard goes first.
        self.desktop.own_clipboard_text("kestrune wine marker")
        self.desktop.xdotool("windowactivate", "--sync", window)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+p")
        e2e.wait_for(self.overlay, 30, "the selection overlay")
        e2e.drag(self.desktop, (300, 300), (100, 200))

        e2e.wait_for(lambda: "image/bmp" in self.desktop.clipboard_targets(), 30,
                     "a picture on the clipboard")
        bmp = os.path.join(self.folder, "clip.bmp")
        with open(bmp, "wb") as f:
            f.write(self.desktop.clipboard_bytes("image/bmp"))
        expected = e2e.image_rgb(self.pattern, crop="200x100+100+200")
        self.assertTrue(e2e.image_rgb(bmp) == expected,
                        "the picture on the clipboard is not the screen at 200x100+100+200; "
                        f"program output:\n{self.output()}")

    def test_title_and_screenshot_to_the_clipboard(self):
        window = e2e.wait_for(self.main_window, 120, "the Windows program's main window")
        title = self.desktop.window_name(window)
        self.assertTrue(title.startswith(e2e.TITLE_PREFIX), title)
        self.screenshot_is_exact(window)

    def test_scaled_displays_keep_pixels(self):
        """At 120 and 144 DPI (Wine's LogPixels, as Windows' display scaling of 125 and 150 %
        sets it): the program reads the resolution, its window keeps its size and place in
        pixels, and the overlay and a capture are pixel for pixel as at 96 DPI."""
        window = e2e.wait_for(self.main_window, 120, "the Windows program's main window")
        time.sleep(1)
        base = self.desktop.window_info(window)
        for dpi, scale in ((120, "1.25"), (144, "1.5")):
            with self.subTest(dpi=dpi):
                self.stop()
                self.log.seek(0)
                self.log.truncate()
                self.start_program(dpi)
                window = e2e.wait_for(self.main_window, 180, f"the main window at {dpi} DPI")
                time.sleep(1)
                info = self.desktop.window_info(window)
                self.assertEqual((info["x"], info["width"], info["height"]),
                                 (base["x"], base["width"], base["height"]))
                # Wine draws the title bar larger at a higher resolution, as Windows does: the
                # frame stays where it was, and the window's inside moves down by the growth.
                self.assertTrue(0 <= info["y"] - base["y"] <= dpi // 8,
                                f"the window's inside at y {info['y']}, at 96 DPI {base['y']}")
                self.screenshot_is_exact(window)
                self.assertIn(f"DPI Scale:  {scale}", self.output())
                e2e.wait_for(lambda: self.overlay() is None, 10, "the overlay to close")


    def test_closing_after_recognitions_ends_the_program(self):
        """With no keys the local engine reads the region; closing the window then ends the
        process within seconds, every time (a thread of the engine once kept it alive)."""
        for attempt in range(3):
            if attempt:
                self.start_program()
            window = e2e.wait_for(self.main_window, 120, "the Windows program's main window")
            for _ in range(2):
                self.desktop.xdotool("windowactivate", "--sync", window)
                # A clipboard that holds no text, so that the recognised text shows.
                # (xclip stays behind to serve it: no pipes of ours for it to hold.)
                subprocess.run(["xclip", "-selection", "clipboard", "-t", "text/x-empty",
                                "-i", "/dev/null"], env=self.desktop.env(), check=True,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=20)
                self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+o")
                e2e.wait_for(self.overlay, 30, "the selection overlay")
                e2e.drag(self.desktop, (100, 100), (500, 260))
                e2e.wait_for(lambda: "UTF8_STRING" in self.desktop.clipboard_targets(), 60,
                             "the recognised text on the clipboard")
            self.desktop.xdotool("windowactivate", "--sync", window)
            self.desktop.xdotool("key", "--clearmodifiers", "alt+F4")
            closed = time.monotonic()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.fail(f"attempt {attempt + 1}: the program still runs "
                          f"{time.monotonic() - closed:.0f} s after its window closed:\n"
                          f"{self.output()}")
            self.assertEqual(self.proc.returncode, 0, self.output())
            # Leptonica's complaints about formats it was built without are not the user's.
            for noise in ("library missing", "Error in pix"):
                self.assertNotIn(noise, self.output())

    def show_the_pattern_again(self):
        self.stop()  # its windows would hide part of the screen
        self.desktop.run(["display", "-window", "root", self.pattern], check=False)
        e2e.wait_for(lambda: self.desktop.root_rgb() == self.pattern_rgb, 10,
                     "the pattern to show again")

    def test_bitmap_song_text_is_read_on_the_machine(self):
        """Chinese Windows shows dialog text in the bitmap Song font at 12 px; the package's
        own engine reads a selection of it without keys."""
        models = os.path.join(self.app, "ocr-models")
        self.assertEqual(sorted(os.listdir(models)), [
            "LICENSE-Apache-2.0.txt", "NOTICE.txt", "ch_PP-OCRv4_det_infer.onnx",
            "ch_PP-OCRv4_rec_infer.onnx", "ch_ppocr_mobile_v2.0_cls_infer.onnx",
            "onnxruntime.dll", "ppocr_keys_v1.txt"])
        # Simplified Chinese and English, and the traditional Chinese and Japanese its lines
        # and columns in those writings are read with.
        self.assertEqual(sorted(os.listdir(os.path.join(self.app, "tessdata"))), [
            "chi_sim.traineddata", "chi_tra.traineddata", "chi_tra_vert.traineddata",
            "eng.traineddata", "jpn.traineddata", "jpn_vert.traineddata"])
        fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                               "song_12px.png")
        screen = os.path.join(self.folder, "song_screen.png")
        subprocess.run(["convert", "-size", f"{W}x{H}", "xc:white", fixture, "-geometry", "+200+200",
                        "-composite", "-depth", "8", screen], check=True, timeout=60)
        rgb = e2e.image_rgb(screen)
        self.desktop.run(["display", "-window", "root", screen], check=False)
        e2e.wait_for(lambda: self.desktop.root_rgb() == rgb, 10, "the Song text on the screen")
        self.addCleanup(self.show_the_pattern_again)

        window = e2e.wait_for(self.main_window, 120, "the Windows program's main window")
        self.desktop.xdotool("windowactivate", "--sync", window)
        subprocess.run(["xclip", "-selection", "clipboard", "-t", "text/x-empty", "-i", "/dev/null"],
                       env=self.desktop.env(), check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+alt+o")
        e2e.wait_for(self.overlay, 30, "the selection overlay")
        e2e.drag(self.desktop, (190, 190), (440, 300))
        e2e.wait_for(lambda: "UTF8_STRING" in self.desktop.clipboard_targets(), 60,
                     "the recognised text on the clipboard")
        text = self.desktop.clipboard_bytes("UTF8_STRING").decode("utf-8")
        self.assertEqual(text.split(), ["文件已保存到桌面，共计三页。", "请输入用户名和密码后登录系统。",
                                        "本月报表：收入增长百分之十二。"], self.output())

    def test_installer_then_keys_saved_from_the_start_menu_shortcut(self):
        self.stop()
        installers = glob.glob(os.path.join(os.path.dirname(os.path.dirname(EXE)),
                                            "kestrune-ocr-*-win64.exe"))
        self.assertEqual(len(installers), 1, installers)
        prefix = os.path.join(self.folder, "prefix")
        self.addCleanup(lambda: self.wine("--kill", prefix=prefix))
        done = self.wine(installers[0], "/S", prefix=prefix)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))

        drive = os.path.join(prefix, "drive_c")
        installed = glob.glob(os.path.join(drive, "users", "*", "AppData", "Local", "Programs",
                                           "KestruneOCR", "kestrune-ocr.exe"))
        self.assertEqual(len(installed), 1, "the program is not in the user's programs folder")
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(installed[0]), "Uninstall.exe")))
        links = glob.glob(os.path.join(drive, "**", "KestruneOCR.lnk"), recursive=True)
        self.assertEqual(len(links), 1, "no Start-menu shortcut")
        start_menu_path = "C:\\" + os.path.relpath(links[0], drive).replace("/", "\\")

        # As a user starts it: from the shortcut, which sets the working folder.
        env = self.desktop.env(QT_QPA_PLATFORM="windows", KESTRUNE_WINEPREFIX=prefix)
        launcher = subprocess.Popen([WINE_RUN, "start", "/wait", start_menu_path], env=env,
                                    stdin=subprocess.DEVNULL, stdout=self.log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(e2e.stop_process, launcher)
        window = e2e.wait_for(lambda: self.window_titled(e2e.TITLE_PREFIX, prefix=True), 120,
                              "the installed program's main window")
        self.desktop.xdotool("windowactivate", "--sync", window)
        info = self.desktop.window_info(window)
        middle = e2e.TOOLBAR_BUTTON // 2
        self.desktop.xdotool("mousemove", info["x"] + e2e.TOOLBAR_BUTTON * e2e.CONFIG + middle,
                             info["y"] + middle, "click", 1)
        dialog = e2e.wait_for(lambda: self.window_titled(e2e.CONFIG_TITLE), 30, "the configuration dialog")
        time.sleep(1)
        size = self.desktop.window_info(dialog)
        rgb = self.desktop.window_rgb(dialog)
        fields = e2e.field_rows(rgb, size["width"], size["height"])
        # The key fields first; the keys' own fields below them are white too.
        self.assertGreaterEqual(len(fields), 2, f"white field bands: {fields}")
        (api_top, api_bottom, api_x), (secret_top, secret_bottom, secret_x) = fields[:2]
        button = e2e.last_box(rgb, size["width"], size["height"])
        self.click(dialog, api_x + 20, (api_top + api_bottom) // 2)
        self.desktop.xdotool("type", "--delay", "30", "wineKey42")
        self.click(dialog, secret_x + 20, (secret_top + secret_bottom) // 2)
        self.desktop.xdotool("type", "--delay", "30", "wineSecret7")
        self.click(dialog, (button[0] + button[2]) // 2, (button[1] + button[3]) // 2)

        ini = os.path.join(drive, "users", "*", "AppData", "Roaming", "KestruneOCR", "vt_config.ini")
        found = e2e.wait_for(lambda: glob.glob(ini), 30, "vt_config.ini in the shortcut's folder")
        with open(found[0], "rb") as f:
            self.assertEqual(f.read(), b"[ocr]\r\nclient_id = wineKey42\r\nsecret = wineSecret7\r\n\r\n")
        self.assertFalse(glob.glob(os.path.join(os.path.dirname(installed[0]), "vt_config.ini")))


if __name__ == "__main__":
    unittest.main()
