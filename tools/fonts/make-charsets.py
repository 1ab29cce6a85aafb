#!/usr/bin/python3
"""Writes the pre-built character lists of the engine's fonts (UTF-8, no separators) into resources/files/text/.

Run by hand when the lists change; the outputs are committed. Every list keeps only the characters that the CJK
face of fonts-noto-cjk maps, so no list entry draws the missing-glyph shape.
  korean.txt: printable ASCII, the 40 Hangul compatibility letters that begin or carry a syllable (19 consonants,
              21 vowels) and the 2,350 syllables of KS X 1001 (Hangul in common use).
  kana.txt:   kana, CJK radicals, CJK symbols and punctuation, enclosed and compatibility CJK forms and half- and
              full-width forms, U+2E80 to U+FF9E.
  ideographs.txt: the 4,888 Hanja of KS X 1001 (unified ideographs from U+4E00 and compatibility ideographs).
"""
import os
import sys

from fontTools.ttLib import TTCollection

FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def euc_kr_rows(first_row, last_row):
    out = []
    for lead in range(first_row, last_row + 1):
        for trail in range(0xA1, 0xFF):
            try:
                out.append(bytes([lead, trail]).decode("euc-kr"))
            except UnicodeDecodeError:
                pass
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = os.path.join(here, "..", "..", "resources", "files", "text")
    cmap = TTCollection(FONT, lazy=True).fonts[0].getBestCmap()

    initials = "ㄱㄲㄴㄷㄸㄹㅁㅂㅃㅅㅆㅇㅈㅉㅊㅋㅌㅍㅎ"
    vowels = "".join(chr(c) for c in range(0x314F, 0x3164))
    korean = [chr(c) for c in range(32, 127)] + list(initials) + list(vowels) + euc_kr_rows(0xB0, 0xC8)

    kana = []
    for first, last in ((0x2E80, 0x2EFF), (0x2F00, 0x2FDF), (0x3000, 0x30FF), (0x31F0, 0x31FF),
                        (0x3200, 0x33FF), (0xFE30, 0xFE4F), (0xFF01, 0xFF9E)):
        kana += [chr(c) for c in range(first, last + 1)]

    ideographs = euc_kr_rows(0xCA, 0xFD)

    for name, chars in (("korean.txt", korean), ("kana.txt", kana), ("ideographs.txt", ideographs)):
        seen = set()
        kept = []
        for ch in chars:
            if ord(ch) in cmap and ch not in seen:
                seen.add(ch)
                kept.append(ch)
        with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
            f.write("".join(kept))
        print(name, len(kept), "characters", len("".join(kept).encode("utf-8")), "bytes", file=sys.stderr)


if __name__ == "__main__":
    main()
