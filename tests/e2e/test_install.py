"""The Debian package: CPack builds it from the build folder, it unpacks into a fresh root
with every file where the desktop expects it, its desktop entry and AppStream metadata pass
their validators, and the installed program starts on Xvfb, also through the desktop
entry's launcher, which runs it in a folder of the user's own."""

import glob
import os
import subprocess
import sys
import tempfile
import unittest

import e2e_support as e2e

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
APP_ID = "org.kestrune.KestruneOCR"


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=300,
                          **kwargs)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = e2e.Desktop().start()
        cls.addClassCleanup(cls.desktop.stop)
        out = os.path.join(cls.desktop.tmp, "package")
        run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB",
             "-B", out])
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"one .deb expected, found {debs}")
        cls.deb = debs[0]
        cls.root = os.path.join(cls.desktop.tmp, "root")
        run(["dpkg-deb", "-x", cls.deb, cls.root])

    def test_files_land_where_the_desktop_expects_them(self):
        for path in ["usr/bin/kestrune-ocr",
                     "usr/libexec/kestrune-ocr/kestrune-ocr-desktop",
                     f"usr/share/applications/{APP_ID}.desktop",
                     f"usr/share/metainfo/{APP_ID}.metainfo.xml",
                     f"usr/share/icons/hicolor/64x64/apps/{APP_ID}.png"]:
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)
        for exe in ["usr/bin/kestrune-ocr", "usr/libexec/kestrune-ocr/kestrune-ocr-desktop"]:
            self.assertTrue(os.access(os.path.join(self.root, exe), os.X_OK), exe)
        with open(os.path.join(self.root, f"usr/share/icons/hicolor/64x64/apps/{APP_ID}.png"),
                  "rb") as f:
            self.assertEqual(e2e.png_size(f.read()), (64, 64))
        with open(os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop"),
                  encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("Exec=/usr/libexec/kestrune-ocr/kestrune-ocr-desktop\n", entry)
        self.assertIn(f"Icon={APP_ID}\n", entry)
        self.assertIn("Categories=Utility;\n", entry)
        for word in ("OCR", "识别", "截图", "二维码"):
            self.assertIn(word, entry)
        self.assertIn("Name[zh_CN]=", entry)

    def test_dependencies(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        # From the shared libraries, and what they cannot say.
        for package in ("libqt6widgets6", "libtesseract5", "libzbar0",
                        "fonts-noto-cjk | fonts-wqy-microhei", "qt6-translations-l10n",
                        "tesseract-ocr-chi-sim", "tesseract-ocr-eng"):
            self.assertIn(package, depends)

    def test_validators_pass(self):
        run(["desktop-file-validate",
             os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop")])
        run(["appstreamcli", "validate", "--no-net",
             os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")])

    def deploy(self):
        return {"manifest_url": f"https://127.0.0.1:{e2e.closed_loopback_port()}"
                                f"{e2e.MANIFEST_PATH}"}

    def test_installed_program_starts(self):
        program = e2e.Program(self.desktop, os.path.join(self.root, "usr/bin/kestrune-ocr"),
                              self.deploy())
        with program:
            window = program.wait_main_window()
            self.assertEqual(self.desktop.window_name(window), e2e.TITLE_PREFIX)

    def test_desktop_launcher_runs_in_the_users_folder(self):
        # The launcher as installed, pointed at a copy of the installed program (the package
        # is unpacked here, not installed in /usr).
        program = e2e.Program(self.desktop, os.path.join(self.root, "usr/bin/kestrune-ocr"),
                              self.deploy())
        launcher = os.path.join(self.desktop.tmp, "kestrune-ocr-desktop")
        with open(os.path.join(self.root, "usr/libexec/kestrune-ocr/kestrune-ocr-desktop"),
                  encoding="utf-8") as f:
            script = f.read()
        self.assertIn('exec "/usr/bin/kestrune-ocr"', script)
        with open(launcher, "w", encoding="utf-8") as f:
            f.write(script.replace('"/usr/bin/kestrune-ocr"', f'"{program.exe}"'))
        os.chmod(launcher, 0o755)
        home = tempfile.mkdtemp(prefix="home-", dir=self.desktop.tmp)
        env = self.desktop.env(HOME=home)
        env.pop("XDG_DATA_HOME", None)
        proc = subprocess.Popen([*e2e.DIE_WITH_DRIVER, launcher], cwd="/",
                                env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            program.proc = proc
            window = program.wait_main_window()
            self.assertEqual(self.desktop.window_name(window), e2e.TITLE_PREFIX)
            self.assertEqual(os.readlink(f"/proc/{proc.pid}/cwd"),
                             os.path.join(home, ".local/share/kestrune-ocr"))
        finally:
            e2e.stop_process(proc)


if __name__ == "__main__":
    unittest.main(verbosity=2)
