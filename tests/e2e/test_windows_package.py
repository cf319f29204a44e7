"""The Windows package as Windows sees it.

ExecutableResources reads kestrune-ocr.exe's resources back from the file, as Explorer and the
loader do: the icon group with its 16, 32, 48 and 256 px pictures, the version information
with its Chinese strings, and the one application manifest (themed common controls, Windows
10/11, per-monitor DPI awareness version 2, no UTF-8 code page). ManifestUnderWine hands that
manifest to Wine's loader with a small program compiled for the purpose
(KESTRUNE_WINDOWS_CXX names the mingw-w64 compiler). Both need only the built executable.

InstallerScript reads the NSIS script CPack wrote for the installer (cpack -G NSIS leaves it in
the build folder); InstallerUnderWine runs that installer and its uninstaller silently under
Wine in a prefix of its own, with the installed program running and without it. Both need the
package made (scripts/windows/package.sh).

usage: test_windows_package.py KESTRUNE_OCR_EXE BUILD_DIR VERSION WINE_RUN_SCRIPT [unittest args]
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zlib

if len(sys.argv) < 5:
    sys.exit(__doc__)
EXE = os.path.abspath(sys.argv.pop(1))
BUILD = os.path.abspath(sys.argv.pop(1))
VERSION = sys.argv.pop(1)
WINE_RUN = os.path.abspath(sys.argv.pop(1))

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
NSIS_SCRIPT = os.path.join(BUILD, "_CPack_Packages", "win64", "NSIS", "project.nsi")
INSTALLER = os.path.join(BUILD, f"kestrune-ocr-{VERSION}-win64.exe")
UNINSTALL_LINK = "卸载 KestruneOCR.lnk"


def four_numbers(version):
    return tuple((list(map(int, version.split("."))) + [0, 0, 0])[:4])


# --- The executable's resources -----------------------------------------------------------


def pe_resources(path):
    """{(type, name): {language: bytes}} of a PE file's resource section. Types, names and
    languages are numbers, or strings where the file names them."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    if resource_rva == 0:
        return {}
    table = optional + optional_size
    spans = []
    for i in range(sections):
        _, virtual_size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        spans.append((rva, max(virtual_size, raw_size), raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return rva - start + raw
        raise AssertionError(f"RVA {rva:#x} is in no section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, base + directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
            if name & 0x80000000:
                at = base + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                name = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            yield name, target

    found = {}
    for kind, names in entries(0):
        assert names & 0x80000000, "a resource type that is not a directory"
        for name, languages in entries(names & 0x7FFFFFFF):
            assert languages & 0x80000000, "a resource name that is not a directory"
            for language, leaf in entries(languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault((kind, name), {})[language] = data[offset(rva):offset(rva) + size]
    return found


def only(languages):
    assert len(languages) == 1, f"{len(languages)} languages of one resource"
    return next(iter(languages.values()))


def version_blocks(data, pos=0):
    """One VS_VERSIONINFO block and its children: (key, value bytes, [children])."""
    def align(n):
        return (n + 3) & ~3
    length, value_length, text = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_end = pos + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[pos + 6:key_end].decode("utf-16-le")
    at = align(key_end + 2)
    size = value_length * 2 if text else value_length
    value = data[at:min(at + size, end)]
    children = []
    child = align(at + size)
    while child < end:
        block = version_blocks(data, child)
        children.append(block[:3])
        child = align(block[3])
    return key, value, children, end


def image_size_and_alpha(image):
    """(width, height, alpha bytes top down) of one RT_ICON picture, PNG or bitmap."""
    if image.startswith(b"\x89PNG\r\n\x1a\n"):
        pos, header, idat = 8, None, b""
        while pos < len(image):
            length = struct.unpack_from(">I", image, pos)[0]
            kind = image[pos + 4:pos + 8]
            body = image[pos + 8:pos + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat += body
            pos += 12 + length
        width, height, depth, colour = header[:4]
        assert (depth, colour) == (8, 6), "an icon PNG that is not 8-bit RGBA"
        raw = zlib.decompress(idat)
        stride = width * 4
        rows, previous = [], bytearray(stride)
        for y in range(height):
            kind = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for x in range(stride):
                left = line[x - 4] if x >= 4 else 0
                up = previous[x]
                corner = previous[x - 4] if x >= 4 else 0
                if kind == 1:
                    line[x] = (line[x] + left) & 0xFF
                elif kind == 2:
                    line[x] = (line[x] + up) & 0xFF
                elif kind == 3:
                    line[x] = (line[x] + (left + up) // 2) & 0xFF
                elif kind == 4:
                    p = left + up - corner
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                    predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                    line[x] = (line[x] + predictor) & 0xFF
            rows.append(bytes(line[3::4]))
            previous = line
        return width, height, b"".join(rows)
    size, width, height, _, bits = struct.unpack_from("<IiiHH", image)
    assert bits == 32, f"a {bits}-bit icon bitmap"
    height //= 2  # the colour rows and the mask's
    pixels = image[size:size + width * height * 4]
    rows = [pixels[y * width * 4:(y + 1) * width * 4][3::4] for y in range(height)]
    return width, height, b"".join(reversed(rows))


class ExecutableResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.resources = pe_resources(EXE)

    def of_type(self, kind):
        return {name: languages for (t, name), languages in self.resources.items() if t == kind}

    def test_icon_group_holds_every_size_windows_shows(self):
        groups = self.of_type(RT_GROUP_ICON)
        # Explorer shows the first group; Qt's window classes load the one named IDI_ICON1.
        self.assertEqual(list(groups), ["IDI_ICON1"], "the executable's icon groups")
        group = only(groups["IDI_ICON1"])
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind), (0, 1))
        icons = self.of_type(RT_ICON)
        sizes = {}
        for i in range(count):
            width, height, _, _, _, bits, length, icon = struct.unpack_from("<BBBBHHIH", group,
                                                                               6 + 14 * i)
            image = only(icons[icon])
            self.assertEqual(len(image), length, f"picture {icon}'s length")
            actual_width, actual_height, alpha = image_size_and_alpha(image)
            self.assertEqual((actual_width, actual_height), (width or 256, height or 256),
                             f"picture {icon} is not the size its group entry says")
            self.assertEqual(bits, 32)
            sizes[actual_width] = alpha
        self.assertLessEqual({16, 32, 48, 256}, set(sizes), f"sizes in the icon: {sorted(sizes)}")
        for size, alpha in sizes.items():
            with self.subTest(size=size):
                # The rounded square: a transparent corner and an opaque middle.
                self.assertEqual(alpha[0], 0, "corner")
                middle = (size // 2) * size + size // 2
                self.assertEqual(alpha[middle], 255, "middle")

    def test_version_information_in_chinese(self):
        versions = self.of_type(RT_VERSION)
        self.assertEqual(list(versions), [1])
        key, fixed, children = version_blocks(only(versions[1]))[:3]
        self.assertEqual(key, "VS_VERSION_INFO")
        signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
        self.assertEqual(signature, 0xFEEF04BD)
        expected = four_numbers(VERSION)
        for ms, ls in ((file_ms, file_ls), (product_ms, product_ls)):
            self.assertEqual((ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), expected)
        blocks = {k: (v, c) for k, v, c in children}
        self.assertIn("StringFileInfo", blocks)
        tables = {k.upper(): c for k, _, c in blocks["StringFileInfo"][1]}
        self.assertEqual(list(tables), ["080404B0"], "string tables (language, code page)")
        strings = {k: v.decode("utf-16-le").split("\0")[0] for k, v, _ in tables["080404B0"]}
        self.assertEqual(strings.get("ProductName"), "KestruneOCR")
        self.assertEqual(strings.get("FileVersion"), VERSION)
        self.assertEqual(strings.get("ProductVersion"), VERSION)
        self.assertEqual(strings.get("FileDescription"), "KestruneOCR 识别工具：屏幕取字、二维码与条码识别")
        self.assertEqual(strings.get("CompanyName"), "Kestrune")
        self.assertEqual(strings.get("LegalCopyright"), "© 2026 Kestrune")
        self.assertEqual(strings.get("OriginalFilename"), "kestrune-ocr.exe")
        translations = {k: v for k, v, _ in blocks["VarFileInfo"][1]}
        self.assertEqual(struct.unpack("<HH", translations["Translation"]), (0x0804, 1200))

    def test_one_manifest_with_controls_systems_and_dpi_awareness(self):
        manifests = self.of_type(RT_MANIFEST)
        # One only: a toolchain's default manifest linked in beside it would be a second.
        self.assertEqual(list(manifests), [1], "manifest resources")
        root = ET.fromstring(only(manifests[1]))
        v1 = "{urn:schemas-microsoft-com:asm.v1}"
        v3 = "{urn:schemas-microsoft-com:asm.v3}"
        self.assertEqual(root.tag, v1 + "assembly")
        dependencies = [a.attrib for a in root.iterfind(
            f"{v1}dependency/{v1}dependentAssembly/{v1}assemblyIdentity")]
        self.assertIn({"type": "win32", "name": "Microsoft.Windows.Common-Controls",
                       "version": "6.0.0.0", "processorArchitecture": "*",
                       "publicKeyToken": "6595b64144ccf1df", "language": "*"}, dependencies)
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        systems = [s.get("Id").lower() for s in root.iterfind(
            f"{compatibility}compatibility/{compatibility}application/{compatibility}supportedOS")]
        self.assertIn("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", systems, "Windows 10 and 11")
        levels = [e.get("level") for e in root.iter(v3 + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])
        # Windows reads each setting only in its own namespace.
        settings = root.find(f"{v3}application/{v3}windowsSettings")
        self.assertIsNotNone(settings, "no windowsSettings")
        smi = "{http://schemas.microsoft.com/SMI/"
        awareness = settings.find(smi + "2016/WindowsSettings}dpiAwareness")
        self.assertIsNotNone(awareness, "no dpiAwareness in the 2016 namespace")
        self.assertEqual(awareness.text.split(",")[0].strip(), "PerMonitorV2")
        aware = settings.find(smi + "2005/WindowsSettings}dpiAware")
        self.assertIsNotNone(aware, "no dpiAware in the 2005 namespace")
        self.assertEqual(aware.text.strip(), "true/pm")
        code_pages = [e.tag for e in root.iter() if e.tag.endswith("}activeCodePage")]
        self.assertEqual(code_pages, [], "the program works in the ANSI code page")


PROBE = r"""
#include <windows.h>
#include <stdio.h>

// What the loader made of the manifest beside this program: the common controls it bound
// the process to, and the ANSI code page.
int main() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(LoadLibraryW(L"comctl32.dll"), path, MAX_PATH);
    printf("acp=%u comctl32=%ls\n", GetACP(), path);
    return 0;
}
"""


class ManifestUnderWine(unittest.TestCase):
    """The executable's manifest as the loader reads it, beside a small program of the test's
    own (Wine, like Windows, takes NAME.exe.manifest for a program that has none inside), in
    the project's Chinese prefix (code page 936). (Wine's per-monitor awareness is the same
    with the manifest and without it: there is nothing to see there.)"""

    def test_loader_binds_common_controls_6_and_keeps_the_code_page(self):
        manifests = {name: languages for (kind, name), languages in pe_resources(EXE).items()
                     if kind == RT_MANIFEST}
        self.assertIn(1, manifests, "the executable has no manifest")
        compiler = os.environ.get("KESTRUNE_WINDOWS_CXX")
        if not compiler:
            self.skipTest("KESTRUNE_WINDOWS_CXX (the mingw-w64 C++ compiler) is not set")
        folder = tempfile.mkdtemp(prefix="kestrune-manifest-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        source = os.path.join(folder, "probe.cpp")
        with open(source, "w", encoding="utf-8") as f:
            f.write(PROBE)
        probe = os.path.join(folder, "probe.exe")
        subprocess.run([compiler, "-O1", "-static", source, "-o", probe], check=True,
                       capture_output=True, timeout=120)
        with open(probe + ".manifest", "wb") as f:
            f.write(only(manifests[1]))
        done = subprocess.run([WINE_RUN, "--timeout=60", probe], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace", timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        found = re.search(r"acp=(\d+) comctl32=(.*)", done.stdout)
        self.assertIsNotNone(found, done.stdout + done.stderr)
        # An activeCodePage of UTF-8 would make it 65001.
        self.assertEqual(found.group(1), "936")
        # Version 6 lives in the side-by-side store; version 5 in system32.
        self.assertRegex(found.group(2).lower(), r"\\winsxs\\[^\\]*common-controls[^\\]*_6\.0\.")


# --- The installer's script ---------------------------------------------------------------


def nsis_lines(text):
    """The script's instructions, comments and continuations resolved, !defines expanded."""
    lines, pending = [], ""
    for raw in text.splitlines():
        line = raw.strip()
        if pending:
            line = pending + " " + line
            pending = ""
        if line.endswith("\\"):
            pending = line[:-1].rstrip()
            continue
        if not line or line[0] in ";#":
            continue
        lines.append(line)
    defines = {}
    for line in lines:
        m = re.match(r'!define\s+(\S+)\s+"(.*)"$', line)
        if m:
            defines[m.group(1)] = m.group(2)

    def expand(line):
        for _ in range(5):
            line = re.sub(r"\$\{(\w+)\}", lambda m: defines.get(m.group(1), m.group(0)), line)
        return line
    return [expand(line) for line in lines]


def blocks(lines, start, end):
    """{first line: [lines inside]} of every START ... END block."""
    found, current, name = {}, None, None
    for line in lines:
        if current is None and re.match(start, line):
            name, current = line, []
        elif current is not None and re.match(end, line):
            found[name] = current
            current = None
        elif current is not None:
            current.append(line)
    return found


def with_macros(body, macros):
    out = []
    for line in body:
        m = re.match(r"!insertmacro\s+(\S+)$", line)
        if m and m.group(1) in macros:
            out.extend(with_macros(macros[m.group(1)], macros))
        else:
            out.append(line)
    return out


FILE_TOUCHING = re.compile(r"(File|SetOutPath|Delete|RMDir|Rename|CopyFiles|WriteUninstaller|"
                           r"CreateDirectory|CreateShortCut)\b", re.I)


class InstallerScript(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(NSIS_SCRIPT, encoding="utf-8-sig") as f:
            cls.lines = nsis_lines(f.read())
        cls.macros = {name.split()[1]: body
                      for name, body in blocks(cls.lines, r"!macro\s", r"!macroend").items()}
        cls.functions = blocks(cls.lines, r"Function\s", r"FunctionEnd")
        cls.sections = {name: with_macros(body, cls.macros)
                        for name, body in blocks(cls.lines, r"Section\s", r"SectionEnd").items()}

    def section(self, uninstall):
        found = [body for name, body in self.sections.items()
                 if ("Uninstall" in name.split('"')[1:2]) == uninstall]
        self.assertTrue(found, "no uninstall section" if uninstall else "no install section")
        return [line for body in found for line in body]

    def lines_matching(self, pattern, lines=None):
        return [line for line in (self.lines if lines is None else lines)
                if re.search(pattern, line)]

    def test_folders_are_the_users_own(self):
        self.assertEqual(self.lines_matching(r"^InstallDir\s"),
                         [r'InstallDir "$LOCALAPPDATA\Programs\KestruneOCR"'])
        # .onInit runs before the first page: the folder and Start-menu pages take their
        # defaults from the context it sets.
        for function in ("Function .onInit", "Function un.onInit"):
            with self.subTest(function=function):
                self.assertTrue(self.lines_matching(r"^SetShellVarContext current$",
                                                    self.functions.get(function, [])),
                                f"{function} leaves the shell folders' context as it is")
        self.assertEqual(self.lines_matching(r"SetShellVarContext\s+all"), [])
        self.assertEqual(self.lines_matching(r"ProgramData|\$DOCUMENTS"), [])
        # A per-user installer writes nothing for all users.
        self.assertEqual(self.lines_matching(r"\b(SHCTX|HKLM)\b"), [])

    def test_chinese_licence_and_pages(self):
        licences = [re.match(r'!insertmacro MUI_PAGE_LICENSE "(.*)"$', line)
                    for line in self.lines]
        licences = [m.group(1) for m in licences if m]
        self.assertEqual(len(licences), 1, "licence pages")
        with open(licences[0], "rb") as f:
            data = f.read()
        # makensis reads a licence text without a byte order mark in the build machine's code
        # page.
        self.assertTrue(data.startswith(b"\xef\xbb\xbf") or data.startswith(b"\xff\xfe"),
                        "the licence text has no byte order mark")
        text = data.decode("utf-16" if data.startswith(b"\xff\xfe") else "utf-8-sig")
        self.assertIn("KestruneOCR 可免费使用，并可原样转发；其余权利由 Kestrune 保留。", text)
        self.assertIn("本软件不附带任何担保。", text)
        for component in ("Qt", "OpenCV", "ZBar", "Tesseract"):
            self.assertIn(component, text)
        languages = [line for line in self.lines if line.startswith("!insertmacro MUI_LANGUAGE")]
        self.assertEqual(languages, ['!insertmacro MUI_LANGUAGE "SimpChinese"'])

    def test_uninstall_shortcut_is_named_in_chinese(self):
        install, uninstall = self.section(False), self.section(True)
        links = [line for line in install if line.startswith("CreateShortCut")
                 and "Uninstall.exe" in line]
        self.assertEqual(len(links), 1, links)
        self.assertIn(f'\\{UNINSTALL_LINK}"', links[0])
        self.assertTrue(any(line.startswith("Delete") and UNINSTALL_LINK in line
                            for line in uninstall), "the uninstaller leaves the shortcut")
        self.assertEqual(self.lines_matching(r"^CreateShortCut .*\\Uninstall\.lnk"), [])

    def test_registry_values_and_vendor_key(self):
        install, uninstall = self.section(False), self.section(True)
        key = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneOCR"
        for value in ("NoModify", "NoRepair"):
            with self.subTest(value=value):
                self.assertTrue(f'WriteRegDWORD HKCU "{key}" "{value}" 1' in install,
                                f"{value} is not written as the number 1")
                self.assertEqual([line for line in self.lines_matching(f'"{value}"')
                                  if not line.startswith("WriteRegDWORD")], [])
        self.assertTrue(self.lines_matching(r'^DeleteRegKey /ifempty HKCU "Software\\Kestrune"$',
                                            uninstall), "the vendor's key is left")

    def test_running_program_stops_install_and_uninstall_before_any_file(self):
        for uninstall in (False, True):
            with self.subTest(uninstall=uninstall):
                body = self.section(uninstall)
                opens = [i for i, line in enumerate(body)
                         if re.match(r'FileOpen \$\w+ "\$INSTDIR\\kestrune-ocr\.exe" a$', line)]
                self.assertTrue(opens, "no write-open of the installed program")
                touching = [i for i, line in enumerate(body) if FILE_TOUCHING.match(line)]
                self.assertLess(opens[0], touching[0], body[touching[0]])
                check = body[opens[0]:touching[0]]
                boxes = [line for line in check if line.startswith("MessageBox")]
                self.assertEqual(len(boxes), 1, check)
                self.assertIn("MB_RETRYCANCEL", boxes[0])
                # A silent run answers Cancel: no endless retry, no files touched.
                self.assertIn("/SD IDCANCEL", boxes[0])
                self.assertIn("Abort", check)


# --- The installer under Wine -------------------------------------------------------------


def wineserver():
    for candidate in (shutil.which("wineserver"), "/usr/lib/wine/wineserver64",
                      "/usr/lib/wine/wineserver"):
        if candidate and os.path.exists(candidate):
            return candidate
    raise unittest.SkipTest("Wine is not installed")


class InstallerUnderWine(unittest.TestCase):
    """A fresh prefix of its own. Its programs run without a screen (the installer and
    uninstaller silently, the program on Qt's offscreen platform). The prefix has the host's
    C.UTF-8 locale (wine-run.sh's code page 1252): with it Wine can give host files Chinese
    names such as the uninstall shortcut's; under the Chinese locale, which Debian does not
    have, it cannot make them at all."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="kestrune-winpkg-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cls.addClassCleanup(cls.end_prefix)
        cls.drive = os.path.join(cls.prefix, "drive_c")
        done = cls.wine(INSTALLER, "/S")
        if done.returncode != 0:
            raise AssertionError(f"the installer failed ({done.returncode}): {done.stderr}")
        users = glob.glob(os.path.join(cls.drive, "users", "*", "AppData", "Local", "Programs",
                                       "KestruneOCR"))
        if len(users) != 1:
            raise AssertionError(f"installed folders: {users}")
        cls.folder = users[0]
        cls.profile = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(users[0]))))
        cls.windows_folder = "C:\\" + os.path.relpath(cls.folder, cls.drive).replace("/", "\\")

    @classmethod
    def end_prefix(cls):
        subprocess.run([wineserver(), "-k"], env={**os.environ, "WINEPREFIX": cls.prefix},
                       stdin=subprocess.DEVNULL, capture_output=True, check=False, timeout=60)

    @classmethod
    def wine(cls, *args, timeout=300):
        env = {**os.environ, "KESTRUNE_WINEPREFIX": cls.prefix, "QT_QPA_PLATFORM": "offscreen"}
        return subprocess.run([WINE_RUN, "--codepage=1252", *args], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=timeout)

    def registry(self, key):
        """The values of one HKCU key, as `reg query` prints them, or None without the key."""
        done = self.wine("reg", "query", "HKCU\\" + key)
        if done.returncode != 0:
            return None
        values = {}
        for line in done.stdout.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = (parts[1], parts[2])
        return values

    def start_menu(self):
        return os.path.join(self.profile, "AppData", "Roaming", "Microsoft", "Windows",
                            "Start Menu", "Programs", "KestruneOCR")

    def assert_nothing_for_all_users(self):
        self.assertFalse(os.path.exists(os.path.join(self.drive, "ProgramData", "Programs")),
                         "a folder in C:\\ProgramData\\Programs")
        self.assertFalse(glob.glob(os.path.join(self.drive, "users", "Public", "**", "*Kestrune*"),
                                   recursive=True))
        self.assertFalse(glob.glob(os.path.join(self.drive, "ProgramData", "**", "*Kestrune*"),
                                   recursive=True))
        self.assertFalse(glob.glob(os.path.join(self.profile, "Documents", "KestruneOCR")))

    def test_installed_for_the_user_alone(self):
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "kestrune-ocr.exe")))
        self.assertTrue(os.path.isfile(os.path.join(self.folder, "Uninstall.exe")))
        self.assert_nothing_for_all_users()
        self.assertEqual(sorted(os.listdir(self.start_menu())),
                         sorted(["KestruneOCR.lnk", UNINSTALL_LINK]))
        entry = self.registry(r"Software\Microsoft\Windows\CurrentVersion\Uninstall\KestruneOCR")
        self.assertIsNotNone(entry, "no Programs and Features entry for the user")
        self.assertEqual(entry.get("NoModify"), ("REG_DWORD", "0x1"))
        self.assertEqual(entry.get("NoRepair"), ("REG_DWORD", "0x1"))
        self.assertEqual(entry.get("DisplayIcon"),
                         ("REG_SZ", self.windows_folder + "\\kestrune-ocr.exe"))

    def test_uninstall_waits_for_the_program_then_removes_everything(self):
        program = os.path.join(self.folder, "kestrune-ocr.exe")
        # The change time, which no extraction can set back as it sets back the modification
        # time.
        stamps = {name: os.stat(os.path.join(self.folder, name)).st_ctime_ns
                  for name in ("kestrune-ocr.exe", "Qt6Core.dll", "Uninstall.exe")}
        log = open(os.path.join(self.tmp, "program.txt"), "wb")
        self.addCleanup(log.close)
        env = {**os.environ, "KESTRUNE_WINEPREFIX": self.prefix, "QT_QPA_PLATFORM": "offscreen",
               "KESTRUNE_WINE_TIMEOUT": "240"}
        running = subprocess.Popen([WINE_RUN, "--codepage=1252", program], env=env,
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.addCleanup(running.wait, 60)
        self.addCleanup(self.end_prefix)
        # Wine's process for the program is named after the path it was given; the program's
        # file is in use from the moment that process has mapped it.
        deadline = time.monotonic() + 90
        while not self.wine_process(program):
            self.assertIsNone(running.poll(), "the program ended at once")
            self.assertLess(time.monotonic(), deadline, "the program did not start")
            time.sleep(0.5)
        time.sleep(3)
        uninstaller = os.path.join(self.folder, "Uninstall.exe")
        # _?= runs the uninstaller where it is and waits for it, so that its exit code is the
        # uninstall's.
        in_place = "_?=" + self.windows_folder
        for what, args in (("installer", (INSTALLER, "/S")),
                           ("uninstaller", (uninstaller, "/S", in_place))):
            with self.subTest(what=what):
                done = self.wine(*args)
                self.assertEqual(done.returncode, 2, f"the {what} went on with the program "
                                                     f"running: {done.stderr}")
                for name, stamp in stamps.items():
                    self.assertEqual(os.stat(os.path.join(self.folder, name)).st_ctime_ns, stamp,
                                     f"{name} was touched")
        self.assertIsNone(running.poll(), "the program ended under the installer")
        self.assertIsNotNone(self.registry(r"Software\Kestrune\KestruneOCR"))

        self.end_prefix()
        running.wait(60)
        done = self.wine(uninstaller, "/S", in_place)
        self.assertEqual(done.returncode, 0, done.stderr)
        # Only the uninstaller itself is left, as it ran from there.
        self.assertEqual(os.listdir(self.folder), ["Uninstall.exe"])
        self.assertFalse(os.path.exists(self.start_menu()), "the Start-menu folder is left")
        self.assertIsNone(self.registry(r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
                                        r"\KestruneOCR"))
        self.assertIsNone(self.registry(r"Software\Kestrune"), "an empty HKCU\\Software\\Kestrune")
        self.assert_nothing_for_all_users()

    def wine_process(self, path):
        """Whether a process of this prefix runs the program (other prefixes may run theirs
        from the same Windows path)."""
        wanted = b"WINEPREFIX=" + self.prefix.encode()
        for folder in glob.glob("/proc/[0-9]*"):
            try:
                with open(os.path.join(folder, "cmdline"), "rb") as f:
                    command = f.read().split(b"\0")[0].decode("utf-8", errors="replace")
                if command.strip() != path:
                    continue
                with open(os.path.join(folder, "environ"), "rb") as f:
                    if wanted in f.read().split(b"\0"):
                        return True
            except OSError:
                continue
        return False

if __name__ == "__main__":
    unittest.main()
