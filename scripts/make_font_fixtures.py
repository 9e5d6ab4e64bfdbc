#!/usr/bin/python3
"""Makes the small font files the font tests read, from Debian's OFL fonts (JetBrains Mono).

Run from the checkout: scripts/make_font_fixtures.py. Needs python3-fonttools and
fonts-jetbrains-mono. Writes core/tests/fixtures/fonts/; the results are committed.
"""
import io
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.ttCollection import TTCollection
from fontTools.ttLib.tables._g_l_y_f import Glyph

SOURCE = "/usr/share/fonts/truetype/jetbrains-mono"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "tests", "fixtures", "fonts")
# Latin letters and digits: enough for samples and the draw check, a few KiB a face.
TEXT = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 "


def subset_font(path, text):
    font = TTFont(path)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.layout_features = []
    options.hinting = False
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    return font


def rename(font, family, style):
    name = font["name"]
    name.names = []
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        name.setName(family, 1, platform, encoding, language)
        name.setName(style, 2, platform, encoding, language)
        name.setName(family + " " + style, 4, platform, encoding, language)
        name.setName((family + "-" + style).replace(" ", ""), 6, platform, encoding, language)


def to_bytes(font):
    buffer = io.BytesIO()
    font.save(buffer)
    return buffer.getvalue()


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as out:
        out.write(data)
    print(f"{name}: {len(data)} bytes")


def main():
    os.makedirs(OUT, exist_ok=True)
    regular = subset_font(os.path.join(SOURCE, "JetBrainsMono-Regular.ttf"), TEXT)
    rename(regular, "Fixture Mono", "Regular")
    regular_bytes = to_bytes(regular)
    write("fixture-regular.ttf", regular_bytes)

    bold = subset_font(os.path.join(SOURCE, "JetBrainsMono-Bold.ttf"), TEXT)
    rename(bold, "Fixture Mono", "Bold")
    write("fixture-bold.ttf", to_bytes(bold))

    italic = subset_font(os.path.join(SOURCE, "JetBrainsMono-Italic.ttf"), TEXT)
    rename(italic, "Fixture Mono", "Italic")

    # Every outline empty: a structurally sound font that puts no ink on screen.
    blank = subset_font(os.path.join(SOURCE, "JetBrainsMono-Regular.ttf"), TEXT)
    rename(blank, "Fixture Blank", "Regular")
    glyf = blank["glyf"]
    for glyph_name in glyf.keys():
        glyf[glyph_name] = Glyph()
    write("fixture-blank.ttf", to_bytes(blank))

    # The same font cut short: its last tables end past the data.
    write("fixture-truncated.ttf", regular_bytes[: len(regular_bytes) * 2 // 3])

    # Three faces in one collection, sharing what fontTools can share.
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(to_bytes(f))) for f in (regular, bold, italic)]
    buffer = io.BytesIO()
    collection.save(buffer, shareTables=True)
    write("fixture-collection.ttc", buffer.getvalue())
    return 0


if __name__ == "__main__":
    sys.exit(main())
