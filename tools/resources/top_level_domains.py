#!/usr/bin/python3
"""Writes resources/TopLevelDomains.txt: every top-level domain of the Public Suffix List, one a line,
lower case, in its Unicode form and, for internationalised names, also in its ASCII (punycode) form.

Source: Debian's package `publicsuffix` (the Public Suffix List, Mozilla Public License 2.0),
fetched with `apt-get download` into a temporary folder.
"""
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "resources", "TopLevelDomains.txt")


def suffix_list(folder):
    subprocess.run(["apt-get", "download", "publicsuffix"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    deb = glob.glob(os.path.join(folder, "publicsuffix_*.deb"))[0]
    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(folder, "x")], check=True)
    with open(os.path.join(folder, "x/usr/share/publicsuffix/public_suffix_list.dat"), encoding="utf-8") as f:
        return f.read(), os.path.basename(deb)


def main():
    with tempfile.TemporaryDirectory() as folder:
        text, deb = suffix_list(folder)
    names = set()
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("//"):
            continue
        rule = line.lstrip("!*.")
        label = rule.split(".")[-1].lower()
        if not label:
            continue
        names.add(label)
        if not label.isascii():
            try:
                names.add(label.encode("idna").decode("ascii"))
            except UnicodeError:
                pass
    with open(OUT, "w", encoding="utf-8") as f:
        for name in sorted(names):
            f.write(name + "\n")
    print(f"{len(names)} names from {deb}", file=sys.stderr)


if __name__ == "__main__":
    main()
