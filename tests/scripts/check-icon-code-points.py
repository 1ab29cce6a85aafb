#!/usr/bin/env python3
"""Fails when a source file under the given folder writes a private-use code point (U+E000 to U+F8FF) as text:
a \\u or \\U escape, UTF-8 bytes as \\x escapes, or the character itself. Icons are named in one table
(src/Tulm/UI/Icons.h, which writes its code points as numbers); everything else uses the names, so a raw code point
is an icon that bypasses the table and may have no glyph."""
import os
import re
import sys

TABLE = os.path.join("Tulm", "UI", "Icons.h")
ESCAPES = re.compile(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})|((?:\\x[0-9A-Fa-f]{2}){3})")


def private_use(c):
    return 0xE000 <= c <= 0xF8FF


def code_points(line):
    for m in ESCAPES.finditer(line):
        if m.group(1) or m.group(2):
            yield int(m.group(1) or m.group(2), 16)
        else:
            raw = bytes(int(b, 16) for b in m.group(3).split("\\x")[1:])
            try:
                yield ord(raw.decode("utf-8"))
            except (UnicodeDecodeError, TypeError):
                pass
    for ch in line:
        yield ord(ch)


def main(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inl")):
                continue
            path = os.path.join(folder, name)
            if os.path.relpath(path, root) == TABLE:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    cps = [c for c in code_points(line) if private_use(c)]
                    if cps:
                        found.append("%s:%d: %s" % (path, number, " ".join("U+%04X" % c for c in cps)))
    if found:
        print("check-icon-code-points: raw private-use code points outside %s (name them there):" % TABLE)
        print("\n".join(found))
        return 1
    print("check-icon-code-points: no raw private-use code point under %s" % root)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "src"))
