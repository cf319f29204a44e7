"""Gathers a Windows program with every DLL and Qt plugin it needs into one folder: the job
Qt's windeployqt does, for a cross build. DLLs are followed through their import tables;
those not found in the given folders are the system's own and are left out.

usage: deploy.py EXE OUTDIR --dlls DIR... --qt-plugins DIR [--plugin NAME/FILE...] [--extra FILE...]
"""
import argparse
import os
import shutil
import subprocess
import sys

OBJDUMP = "x86_64-w64-mingw32-objdump"
STRIP = "x86_64-w64-mingw32-strip"


def imports(path):
    out = subprocess.run([OBJDUMP, "-p", path], check=True, capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("exe")
    p.add_argument("outdir")
    p.add_argument("--dlls", nargs="+", default=[])
    p.add_argument("--qt-plugins", required=True)
    p.add_argument("--plugin", nargs="*", default=[])
    p.add_argument("--extra", nargs="*", default=[])
    args = p.parse_args()

    index = {}
    for d in args.dlls:
        if os.path.isdir(d):
            for name in os.listdir(d):
                if name.lower().endswith(".dll"):
                    index.setdefault(name.lower(), os.path.join(d, name))

    os.makedirs(args.outdir, exist_ok=True)
    todo = [(args.exe, os.path.join(args.outdir, os.path.basename(args.exe)))]
    for plugin in args.plugin:
        src = os.path.join(args.qt_plugins, plugin)
        if not os.path.isfile(src):
            sys.exit(f"deploy: no Qt plugin {plugin} in {args.qt_plugins}")
        todo.append((src, os.path.join(args.outdir, plugin)))
    for extra in args.extra:
        todo.append((extra, os.path.join(args.outdir, os.path.basename(extra))))

    done = set()
    while todo:
        src, dst = todo.pop()
        if dst.lower() in done:
            continue
        done.add(dst.lower())
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst)
        if not dst.lower().endswith((".exe", ".dll")):
            continue
        # Debug sections are most of a mingw DLL's size and of no use to a user.
        subprocess.run([STRIP, "--strip-unneeded", dst], check=True)
        for dll in imports(src):
            found = index.get(dll.lower())
            if found:
                todo.append((found, os.path.join(args.outdir, os.path.basename(found))))
    print(f"deploy: {len(done)} files in {args.outdir}")


if __name__ == "__main__":
    main()
