#!/usr/bin/python3
"""Writes viewer/resources/font/NotoSansSC-Medium.ttf, the viewer's built-in face.

The forms ask for the family "Noto Sans SC Medium". Debian ships that weight only inside the
Noto Sans CJK Medium collection (package fonts-noto-cjk-extra, about 134 MB), so the build carries
a subset of its Simplified Chinese face: every character of the translation catalogues and the
forms, printable ASCII, Latin-1 and the common punctuation. The subset is renamed to the family the
forms name, so it is the only face of that family and no installed weight can stand in for it.
The font is under the SIL Open Font License 1.1 (OFL.txt beside it); the name table keeps the
copyright and licence records.

Run it after a text with a new character was added (the viewer's tests check that every
catalogue character has a glyph):

    apt-get install fonts-noto-cjk-extra python3-fonttools
    tools/font-subset/make_font_subset.py
"""

import argparse
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COLLECTION = "/usr/share/fonts/opentype/noto/NotoSansCJK-Medium.ttc"
FACE = "NotoSansCJKsc-Medium"  # PostScript name of the Simplified Chinese face
OUTPUT = os.path.join(ROOT, "viewer", "resources", "font", "NotoSansSC-Medium.ttf")
FAMILY = "Noto Sans SC Medium"
POSTSCRIPT = "NotoSansSC-Medium"

# Printable ASCII, Latin-1, general punctuation, CJK punctuation and the full-width forms.
RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2010, 0x2027), (0x2030, 0x203A), (0x3000, 0x303F), (0xFF01, 0xFF5E)]


def text_files():
    for folder, suffix in (("translations", ".ts"), ("forms", ".ui")):
        path = os.path.join(ROOT, "viewer", folder)
        for name in sorted(os.listdir(path)):
            if name.endswith(suffix):
                yield os.path.join(path, name)


def characters():
    chars = set()
    for first, last in RANGES:
        chars.update(range(first, last + 1))
    for path in text_files():
        with open(path, encoding="utf-8") as f:
            chars.update(ord(c) for c in f.read() if c >= " ")
    return chars


def sc_face(collection):
    for font in collection.fonts:
        if font["name"].getDebugName(6) == FACE:
            return font
    sys.exit("make_font_subset: no face %s in %s" % (FACE, COLLECTION))


def rename(font):
    name = font["name"]
    # Only the one family name: a typographic family would group the face with installed weights.
    name.names = [n for n in name.names if n.nameID not in (16, 17)]
    for name_id, text in ((1, FAMILY), (2, "Regular"), (4, FAMILY), (6, POSTSCRIPT),
                          (3, "2.004;GOOG;%s;subset" % POSTSCRIPT)):
        name.setName(text, name_id, 3, 1, 0x409)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()
    # Imported only now, so that --help needs no fontTools.
    try:
        from fontTools import subset
        from fontTools.ttLib import TTCollection
    except ImportError:
        sys.exit("make_font_subset: fontTools is needed (apt-get install python3-fonttools)")

    font = sc_face(TTCollection(COLLECTION))
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = [0x409]
    options.layout_features = ["*"]
    options.hinting = False
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    wanted = characters()
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    rename(font)
    font.recalcTimestamp = False  # the same texts give the same file
    font.save(args.output)
    missing = sorted(c for c in wanted if c > 0x7F and c not in font.getBestCmap()
                     and not (0xA0 <= c <= 0xFF or 0x2010 <= c <= 0x303F or 0xFF01 <= c <= 0xFF5E))
    if missing:
        sys.exit("make_font_subset: no glyph for " + " ".join("U+%04X" % c for c in missing))
    print("%s: %d characters, %d bytes" % (args.output, len(font.getBestCmap()), os.path.getsize(args.output)))


if __name__ == "__main__":
    main()
