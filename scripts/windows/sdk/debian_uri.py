"""Prints the address of the Debian archive that this system's apt already uses for CODENAME."""
import glob
import re
import sys

codename = sys.argv[1]


def deb822_entries(text):
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#") or ":" not in line or line[:1].isspace():
                continue
            key, value = line.split(":", 1)
            fields[key.strip().lower()] = value.split()
        if fields:
            yield fields


def candidates():
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for e in deb822_entries(open(path, encoding="utf-8").read()):
            if "deb" in e.get("types", []) and codename in e.get("suites", []) and "main" in e.get("components", []):
                yield from e.get("uris", [])
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            lines = open(path, encoding="utf-8").read().splitlines()
        except OSError:
            continue
        for line in lines:
            parts = re.sub(r"\[[^]]*\]", "", line.split("#", 1)[0]).split()
            if len(parts) >= 4 and parts[0] == "deb" and parts[2] == codename and "main" in parts[3:]:
                yield parts[1]


for uri in candidates():
    print(uri)
    sys.exit(0)
sys.exit(f"no Debian archive entry for {codename} in the apt configuration")
