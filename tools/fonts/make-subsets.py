#!/usr/bin/python3
"""Regenerates assets/fonts/Inter-{Regular,Medium,SemiBold}.ttf: subsets of
Debian's Inter (package fonts-inter) holding the 106 characters the editor
draws, with TrueType outlines (Debian ships CFF outlines; they are turned
into quadratic curves here). The files keep the source's timestamp, so the
same source gives the same bytes. Needs the fonts-inter and fonttools packages.

    /usr/bin/python3 tools/fonts/make-subsets.py [SOURCE_DIR] [OUTPUT_DIR]
"""
import os
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# Printable ASCII and the eleven other characters the editor's texts use: the
# legal signs, degree, plus-minus (the pitch scatter's value), middle dot,
# dashes, ellipsis and arrows.
CHARACTERS = list(range(0x20, 0x7F)) + [0xA9, 0xAE, 0xB0, 0xB1, 0xB7, 0x2013, 0x2014, 0x2026, 0x2191, 0x2192, 0x2193]
WEIGHTS = ["Regular", "Medium", "SemiBold"]
MAX_ERROR = 1.0  # font units, for the cubic-to-quadratic conversion


def to_truetype(font):
    """Replaces the CFF table by glyf and loca tables of the same outlines."""
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = font.getGlyphOrder()
    glyf.glyphs = {}
    for name in glyf.glyphOrder:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["post"].formatType = 3.0
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts/opentype/inter"
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "assets", "fonts")
    options = subset.Options()
    options.layout_features = ["kern"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    options.desubroutinize = True
    for weight in WEIGHTS:
        font = TTFont(os.path.join(source, "Inter-%s.otf" % weight), recalcTimestamp=False)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=CHARACTERS)
        subsetter.subset(font)
        to_truetype(font)
        target = os.path.join(output, "Inter-%s.ttf" % weight)
        font.save(target)
        check = TTFont(target)
        missing = [c for c in CHARACTERS if c not in check.getBestCmap()]
        if missing:
            sys.exit("%s lacks %s" % (target, ", ".join("U+%04X" % c for c in missing)))
        print("%s: %d glyphs, %d bytes" % (target, len(check.getGlyphOrder()), os.path.getsize(target)))


if __name__ == "__main__":
    main()
