"""The Debian package: CPack builds it from the build folder, it unpacks into a fresh root
with every file where the desktop expects it, its desktop entry and AppStream metadata pass
their validators, it carries the copyright file, changelog and a stripped program that
Debian's policy asks for (lintian finds no error in it), and the installed program starts on
Xvfb, also through the desktop entry's launcher, which runs it in a folder of the user's
own."""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import e2e_support as e2e

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
APP_ID = "org.kestrune.KestruneOCR"
DOC = "usr/share/doc/kestrune-ocr"
SVG_ICON = f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg"


def run(args, **kwargs):
    """Runs a command that has to succeed; when it fails, the error says what it printed."""
    try:
        return subprocess.run(args, check=True, capture_output=True, text=True, timeout=300,
                              **kwargs)
    except subprocess.CalledProcessError as e:
        raise AssertionError(f"{e}\n--- stdout\n{e.stdout}\n--- stderr\n{e.stderr}") from None


def section_names(elf):
    return re.findall(r"(?m)^\s*\[\s*\d+\]\s+(\S+)", run(["readelf", "-S", "-W", elf]).stdout)


def build_id(elf):
    note = run(["readelf", "-n", elf]).stdout
    found = re.search(r"Build ID: ([0-9a-f]+)", note)
    if not found:
        raise AssertionError(f"no build ID in {elf}:\n{note}")
    return found.group(1)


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
        cls.version = run(["dpkg-deb", "-f", cls.deb, "Version"]).stdout.strip()

    def test_files_land_where_the_desktop_expects_them(self):
        for path in ["usr/bin/kestrune-ocr",
                     "usr/libexec/kestrune-ocr/kestrune-ocr-desktop",
                     f"usr/share/applications/{APP_ID}.desktop",
                     f"usr/share/metainfo/{APP_ID}.metainfo.xml",
                     f"usr/share/icons/hicolor/64x64/apps/{APP_ID}.png",
                     SVG_ICON,
                     "usr/share/man/man1/kestrune-ocr.1.gz",
                     f"{DOC}/copyright", f"{DOC}/changelog.gz"]:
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

    def test_scalable_icon_is_a_square_svg(self):
        root = ET.parse(os.path.join(self.root, SVG_ICON)).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        view_box = [float(v) for v in root.get("viewBox", "").replace(",", " ").split()]
        self.assertEqual(len(view_box), 4, root.get("viewBox"))
        self.assertGreater(view_box[2], 0)
        self.assertEqual(view_box[2], view_box[3], "an application icon is square")
        # Something is drawn, not just an empty canvas.
        self.assertTrue(any(e.tag.rsplit("}", 1)[-1] in ("path", "rect", "circle", "polygon")
                            for e in root.iter()))

    def test_copyright_changelog_and_manual_page(self):
        with open(os.path.join(self.root, DOC, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        # Debian's machine-readable format: its header, a paragraph for every file, and the
        # text of the licence it names.
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        files = re.search(r"(?m)^Files: \*\nCopyright: .+\n(?:.+\n)*?License: (\S+)$",
                          copyright_text)
        self.assertIsNotNone(files, copyright_text)
        self.assertRegex(copyright_text, rf"(?m)^License: {re.escape(files.group(1))}\n \S")

        # Compressed with -n, so the package does not change with the time it was built at.
        for name in (f"{DOC}/changelog.gz", "usr/share/man/man1/kestrune-ocr.1.gz"):
            with open(os.path.join(self.root, name), "rb") as f:
                header = f.read(10)
            self.assertEqual(header[:3], b"\x1f\x8b\x08", name)
            self.assertEqual(header[3] & 0x08, 0, f"{name} keeps a file name")
            self.assertEqual(header[4:8], b"\0\0\0\0", f"{name} keeps a time stamp")
        with gzip.open(os.path.join(self.root, DOC, "changelog.gz"), "rt",
                       encoding="utf-8") as f:
            changelog = f.read()
        self.assertTrue(changelog.startswith(f"kestrune-ocr ({self.version}) "),
                        changelog.splitlines()[0])
        self.assertRegex(changelog, r"(?m)^ -- .+ <.+>  \w{3}, \d{2} \w{3} \d{4} ")
        with gzip.open(os.path.join(self.root, "usr/share/man/man1/kestrune-ocr.1.gz"), "rt",
                       encoding="utf-8") as f:
            self.assertRegex(f.read(), r"(?m)^\.TH KESTRUNE-OCR 1 ")

    def test_local_engine_models_ship_with_their_licences(self):
        folder = os.path.join(self.root, "usr/lib/kestrune-ocr")
        shipped = sorted(os.listdir(folder))
        self.assertEqual(shipped, ["ch_PP-OCRv4_det_infer.onnx", "ch_PP-OCRv4_rec_infer.onnx",
                                   "ch_ppocr_mobile_v2.0_cls_infer.onnx", "libonnxruntime.so.1",
                                   "ppocr_keys_v1.txt"])
        with open(os.path.join(self.root, DOC, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        paragraphs = copyright_text.split("\n\n")
        for name in shipped:
            named = [p for p in paragraphs
                     if p.startswith("Files:") and f"usr/lib/kestrune-ocr/{name}" in p]
            self.assertEqual(len(named), 1, name)
            licence = re.search(r"(?m)^License: (\S+)$", named[0]).group(1)
            self.assertRegex(copyright_text, rf"(?m)^License: {re.escape(licence)}\n \S", name)
        # The program is built to look there.
        with open(os.path.join(self.root, "usr/bin/kestrune-ocr"), "rb") as f:
            self.assertIn(b"/usr/lib/kestrune-ocr", f.read())

    def test_program_is_stripped(self):
        exe = os.path.join(self.root, "usr/bin/kestrune-ocr")
        built = os.path.join(BUILD, "src", "kestrune-ocr")
        # The same program as the build tree's, which still has its symbols.
        self.assertEqual(build_id(exe), build_id(built))
        self.assertIn(".symtab", section_names(built))
        sections = section_names(exe)
        self.assertIn(".text", sections)
        for section in (".debug_info", ".symtab"):
            self.assertNotIn(section, sections)

    def test_no_folder_of_the_build_machine_in_the_program(self):
        # A folder of the machine that built it, compiled into the program, would be searched
        # for libraries and models on every machine it runs on.
        exe = os.path.join(self.root, "usr/bin/kestrune-ocr")
        with open(exe, "rb") as f:
            program = f.read()
        source = os.path.realpath(os.path.join(os.path.dirname(__file__), os.pardir, os.pardir))
        for folder in {os.path.abspath(BUILD), os.path.realpath(BUILD), source}:
            self.assertNotIn(folder.encode(), program)

    def test_lintian_finds_no_error(self):
        result = subprocess.run(["lintian", "--allow-root", "--tag-display-limit", "0",
                                 "--fail-on", "none", self.deb],
                                capture_output=True, text=True, timeout=300)
        report = f"--- stdout\n{result.stdout}\n--- stderr\n{result.stderr}"
        self.assertEqual(result.returncode, 0, report)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], report)

    def test_dependencies(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        # From the shared libraries, and what they cannot say.
        for package in ("libqt6widgets6", "libtesseract5", "libzbar0",
                        "fonts-noto-cjk | fonts-wqy-microhei", "qt6-translations-l10n",
                        "tesseract-ocr-chi-sim", "tesseract-ocr-eng", "tesseract-ocr-chi-tra",
                        "tesseract-ocr-jpn", "tesseract-ocr-chi-tra-vert",
                        "tesseract-ocr-jpn-vert", "tesseract-ocr-osd"):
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



class RunFromTheRepository(unittest.TestCase):
    """scripts/run.sh builds in the repository but starts the program in the folder it is
    started from, where the program keeps vt_config.ini and its secret key: never inside the
    repository, which also ignores the file."""

    REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

    def test_program_runs_in_the_callers_folder(self):
        with tempfile.TemporaryDirectory() as tmp:
            repo = os.path.join(tmp, "repo")
            os.makedirs(os.path.join(repo, "scripts"))
            shutil.copy(os.path.join(self.REPO, "scripts", "run.sh"),
                        os.path.join(repo, "scripts", "run.sh"))
            with open(os.path.join(repo, "scripts", "install-deps.sh"), "w") as f:
                f.write("true\n")
            # A cmake that "builds" a program which tells where it was started.
            tools = os.path.join(tmp, "bin")
            os.makedirs(tools)
            with open(os.path.join(tools, "cmake"), "w") as f:
                f.write("#!/bin/sh\nmkdir -p build/release/src\n"
                        "printf '#!/bin/sh\\npwd\\n' > build/release/src/kestrune-ocr\n"
                        "chmod +x build/release/src/kestrune-ocr\n")
            os.chmod(os.path.join(tools, "cmake"), 0o755)
            caller = os.path.join(tmp, "somewhere")
            os.makedirs(caller)
            env = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])
            result = subprocess.run(["bash", os.path.join(repo, "scripts", "run.sh")],
                                    cwd=caller, env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.strip().splitlines()[-1], caller)

    def test_keys_file_is_ignored_by_git(self):
        result = subprocess.run(["git", "-C", self.REPO, "check-ignore", "-q", "vt_config.ini"])
        self.assertEqual(result.returncode, 0, "git would offer vt_config.ini for a commit")


if __name__ == "__main__":
    unittest.main(verbosity=2)
