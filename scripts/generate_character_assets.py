#!/usr/bin/env python3
"""Builds the character panel's assets in core/data/characters from Debian's Unicode data.

Sources: unicode-data (UnicodeData.txt, Blocks.txt, NamesList.txt) and unicode-cldr-core
(English annotations). Alt codes come from the CP437 and CP1252 code pages (Python's codecs)
and the IBM graphic characters that DOS showed for the control codes. Run it after a Unicode
update and commit the output; the build does not run it.

    python3 scripts/generate_character_assets.py [output folder]
"""
import hashlib
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

UCD = "/usr/share/unicode"
CLDR_EN = "/usr/share/unicode/cldr/common/annotations/en.xml"
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "core", "data", "characters")

BLOCKS = [
    "Latin-1 Supplement", "General Punctuation", "Superscripts and Subscripts",
    "Currency Symbols", "Letterlike Symbols", "Number Forms", "Arrows",
    "Mathematical Operators", "Miscellaneous Technical", "Enclosed Alphanumerics",
    "Box Drawing", "Block Elements", "Geometric Shapes", "Miscellaneous Symbols", "Dingbats",
    "Miscellaneous Mathematical Symbols-A", "Supplemental Arrows-A",
    "Supplemental Arrows-B", "Miscellaneous Mathematical Symbols-B",
    "Miscellaneous Symbols and Arrows", "CJK Symbols and Punctuation",
]
SKIPPED_CATEGORIES = {"Cc", "Cf", "Cs", "Co", "Cn", "Zs", "Zl", "Zp", "Mn", "Mc", "Me"}

# Hand-made sets, shown before the blocks.
SETS = [
    ("popular", "Popular", [0x2713, 0x2714, 0x2717, 0x2718, 0x2605, 0x2606, 0x2665, 0x2661,
                            0x2192, 0x2190, 0x2191, 0x2193, 0x2022, 0x00B7, 0x2026, 0x2014,
                            0x00A9, 0x00AE, 0x2122, 0x00B0, 0x00B1, 0x00D7, 0x00F7, 0x221E,
                            0x2248, 0x2260, 0x2264, 0x2265, 0x20AC, 0x00A3, 0x00A5, 0x00A7,
                            0x00B6, 0x2020, 0x263A, 0x2600, 0x2601, 0x2602, 0x2744, 0x266A]),
    ("arrows", "Arrows", [0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x2195, 0x2196, 0x2197,
                          0x2198, 0x2199, 0x21D0, 0x21D2, 0x21D4, 0x279C, 0x27A4, 0x2B05,
                          0x2B06, 0x2B07, 0x21BA, 0x21BB]),
    ("stars", "Stars and hearts", [0x2605, 0x2606, 0x2726, 0x2727, 0x2729, 0x272A, 0x272B,
                                   0x272C, 0x272D, 0x272E, 0x272F, 0x2730, 0x2665, 0x2661,
                                   0x2764, 0x2763, 0x2766, 0x2767]),
    ("checks", "Checks and crosses", [0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x2718, 0x2610,
                                      0x2611, 0x2612]),
    ("math", "Maths", [0x00B1, 0x00D7, 0x00F7, 0x2212, 0x221A, 0x221E, 0x2248, 0x2260,
                       0x2264, 0x2265, 0x2211, 0x220F, 0x222B, 0x2202, 0x2206, 0x2207,
                       0x2208, 0x2229, 0x222A, 0x2234, 0x00B0, 0x2030]),
    ("currency", "Currency", [0x0024, 0x00A2, 0x00A3, 0x00A5, 0x20AC, 0x20BD, 0x20B9, 0x20A9,
                              0x20BA, 0x20BF, 0x20A3, 0x20A4]),
]

IBM_GRAPHICS = {1: 0x263A, 2: 0x263B, 3: 0x2665, 4: 0x2666, 5: 0x2663, 6: 0x2660, 7: 0x2022,
                8: 0x25D8, 9: 0x25CB, 10: 0x25D9, 11: 0x2642, 12: 0x2640, 13: 0x266A,
                14: 0x266B, 15: 0x263C, 16: 0x25BA, 17: 0x25C4, 18: 0x2195, 19: 0x203C,
                20: 0x00B6, 21: 0x00A7, 22: 0x25AC, 23: 0x21A8, 24: 0x2191, 25: 0x2193,
                26: 0x2192, 27: 0x2190, 28: 0x221F, 29: 0x2194, 30: 0x25B2, 31: 0x25BC,
                127: 0x2302}


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def alt_codes():
    codes = {}
    for byte in range(128, 256):  # Alt+0nnn types the Windows code page
        ch = bytes([byte]).decode("cp1252", errors="ignore")
        if len(ch) == 1:
            codes.setdefault(ord(ch), "0%d" % byte)
    for byte, cp in IBM_GRAPHICS.items():  # Alt+n types the DOS code page
        codes[cp] = str(byte)
    for byte in range(128, 256):
        codes[ord(bytes([byte]).decode("cp437"))] = str(byte)
    return codes


def read_unicode_data():
    names, cats = {}, {}
    with open(os.path.join(UCD, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            cp = int(fields[0], 16)
            if fields[1].startswith("<"):
                continue
            names[cp] = fields[1]
            cats[cp] = fields[2]
    return names, cats


def read_blocks():
    blocks = {}
    with open(os.path.join(UCD, "Blocks.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([0-9A-F]+)\.\.([0-9A-F]+); (.+)$", line.strip())
            if m:
                blocks[m.group(3)] = (int(m.group(1), 16), int(m.group(2), 16))
    return blocks


def read_sections():
    """The NamesList subheadings: code point -> title of the section it opens."""
    heads, pending = {}, None
    with open(os.path.join(UCD, "NamesList.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("@\t\t"):
                pending = line[3:].strip()
            else:
                m = re.match(r"^([0-9A-F]{4,6})\t", line)
                if m and pending:
                    heads[int(m.group(1), 16)] = pending
                    pending = None
    return heads


def symbols():
    names, cats = read_unicode_data()
    blocks = read_blocks()
    heads = read_sections()
    alts = alt_codes()
    out_blocks = []
    for block in BLOCKS:
        first, last = blocks[block]
        sections, current = [], None
        for cp in range(first, last + 1):
            if cp in heads:
                current = {"title": heads[cp], "chars": []}
                sections.append(current)
            if cp not in names or cats[cp] in SKIPPED_CATEGORIES:
                continue
            if block == "Latin-1 Supplement" and cats[cp][0] not in "SPN":
                continue
            if current is None:
                current = {"title": block, "chars": []}
                sections.append(current)
            row = [cp, names[cp]]
            if cp in alts:
                row.append(alts[cp])
            current["chars"].append(row)
        sections = [s for s in sections if s["chars"]]
        out_blocks.append({"name": block, "first": first, "last": last, "sections": sections})
    sources = ["UnicodeData.txt", "Blocks.txt", "NamesList.txt"]
    return {
        "unicode": {
            "version": read_version(),
            "sha256": {name: sha256(os.path.join(UCD, name)) for name in sources},
            "cldr": sha256(CLDR_EN),
        },
        "blocks": out_blocks,
        "sets": [{"id": i, "title": t, "chars": cps} for i, t, cps in SETS],
    }


def read_version():
    with open(os.path.join(UCD, "ReadMe.txt"), encoding="utf-8") as f:
        m = re.search(r"Version (\d+\.\d+\.\d+)", f.read())
    return m.group(1) if m else "unknown"


def keywords():
    root = ET.parse(CLDR_EN).getroot()
    out = {}
    for a in root.iter("annotation"):
        if a.get("type") == "tts":
            continue
        key = a.get("cp").replace("\ufe0f", "")
        words = [w.strip().lower() for w in (a.text or "").split("|") if w.strip()]
        out[key] = words
    return {"keywords": out}


def letters(upper_start, lower_start, holes=None, digits_start=None):
    table = {}
    holes = holes or {}
    for i in range(26):
        for ch, start in ((chr(65 + i), upper_start), (chr(97 + i), lower_start)):
            if ch in holes:
                table[ch] = chr(holes[ch])
            elif start is not None:
                table[ch] = chr(start + i)
    if digits_start is not None:
        for i in range(10):
            table[chr(48 + i)] = chr(digits_start + i)
    return table


def same_for_both_cases(start):
    table = {}
    for i in range(26):
        table[chr(65 + i)] = chr(start + i)
        table[chr(97 + i)] = chr(start + i)
    return table


def text_styles():
    t = {}
    t["bold"] = letters(0x1D400, 0x1D41A, digits_start=0x1D7CE)
    t["italic"] = letters(0x1D434, 0x1D44E, {"h": 0x210E})
    t["boldItalic"] = letters(0x1D468, 0x1D482)
    t["script"] = letters(0x1D49C, 0x1D4B6, {"B": 0x212C, "E": 0x2130, "F": 0x2131,
                                              "H": 0x210B, "I": 0x2110, "L": 0x2112,
                                              "M": 0x2133, "R": 0x211B, "e": 0x212F,
                                              "g": 0x210A, "o": 0x2134})
    t["boldScript"] = letters(0x1D4D0, 0x1D4EA)
    t["fraktur"] = letters(0x1D504, 0x1D51E, {"C": 0x212D, "H": 0x210C, "I": 0x2111,
                                               "R": 0x211C, "Z": 0x2128})
    t["boldFraktur"] = letters(0x1D56C, 0x1D586)
    t["doubleStruck"] = letters(0x1D538, 0x1D552, {"C": 0x2102, "H": 0x210D, "N": 0x2115,
                                                    "P": 0x2119, "Q": 0x211A, "R": 0x211D,
                                                    "Z": 0x2124}, 0x1D7D8)
    t["sans"] = letters(0x1D5A0, 0x1D5BA, digits_start=0x1D7E2)
    t["sansBold"] = letters(0x1D5D4, 0x1D5EE, digits_start=0x1D7EC)
    t["sansItalic"] = letters(0x1D608, 0x1D622)
    t["sansBoldItalic"] = letters(0x1D63C, 0x1D656)
    t["monospace"] = letters(0x1D670, 0x1D68A, digits_start=0x1D7F6)
    t["fullwidth"] = letters(0xFF21, 0xFF41, digits_start=0xFF10)
    circled = letters(0x24B6, 0x24D0)
    circled.update({str(i): chr(0x2460 + i - 1) for i in range(1, 10)})
    circled["0"] = chr(0x24EA)
    t["circled"] = circled
    negative = same_for_both_cases(0x1F150)
    negative.update({str(i): chr(0x2776 + i - 1) for i in range(1, 10)})
    negative["0"] = chr(0x24FF)
    t["circledNegative"] = negative
    t["squared"] = same_for_both_cases(0x1F130)
    t["squaredNegative"] = same_for_both_cases(0x1F170)
    paren = letters(0x1F110, 0x249C)
    paren.update({str(i): chr(0x2474 + i - 1) for i in range(1, 10)})
    t["parenthesized"] = paren
    sup = dict(zip("0123456789+-=()", "⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾"))
    sup.update(dict(zip("abcdefghijklmnoprstuvwxyz", "ᵃᵇᶜᵈᵉᶠᵍʰⁱʲᵏˡᵐⁿᵒᵖʳˢᵗᵘᵛʷˣʸᶻ")))
    t["superscript"] = sup
    sub = dict(zip("0123456789+-=()", "₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎"))
    sub.update(dict(zip("aehijklmnoprstuvx", "ₐₑₕᵢⱼₖₗₘₙₒₚᵣₛₜᵤᵥₓ")))
    t["subscript"] = sub
    small = dict(zip("abcdefghijklmnoprstuvwyz", "ᴀʙᴄᴅᴇꜰɢʜɪᴊᴋʟᴍɴᴏᴘʀꜱᴛᴜᴠᴡʏᴢ"))
    small.update({k.upper(): v for k, v in small.items()})
    t["smallCaps"] = small
    flips = {}
    for plain, flipped in [("a", "ɐ"), ("b", "q"), ("c", "ɔ"), ("d", "p"), ("e", "ǝ"),
                           ("f", "ɟ"), ("g", "ƃ"), ("h", "ɥ"), ("i", "ᴉ"), ("j", "ɾ"),
                           ("k", "ʞ"), ("m", "ɯ"), ("n", "u"), ("p", "d"), ("q", "b"),
                           ("r", "ɹ"), ("t", "ʇ"), ("u", "n"), ("v", "ʌ"), ("w", "ʍ"),
                           ("y", "ʎ"), ("A", "∀"), ("C", "Ɔ"), ("E", "Ǝ"), ("F", "Ⅎ"),
                           ("G", "⅁"), ("J", "ſ"), ("L", "˥"), ("M", "W"), ("P", "Ԁ"),
                           ("T", "┴"), ("U", "∩"), ("V", "Λ"), ("W", "M"), ("Y", "⅄"),
                           ("1", "Ɩ"), ("2", "ᄅ"), ("3", "Ɛ"), ("4", "ㄣ"), ("5", "ϛ"),
                           ("6", "9"), ("7", "ㄥ"), ("9", "6"), (".", "˙"), (",", "'"),
                           ("'", ","), ('"', "„"), ("?", "¿"), ("!", "¡"), ("(", ")"),
                           (")", "("), ("[", "]"), ("]", "["), ("{", "}"), ("}", "{"),
                           ("<", ">"), (">", "<"), ("_", "‾"), ("&", "⅋")]:
        flips[plain] = flipped
    above = [0x030D, 0x030E, 0x0304, 0x0305, 0x033F, 0x0311, 0x0306, 0x0310, 0x0352, 0x0357,
             0x0351, 0x0307, 0x0308, 0x030A, 0x0342, 0x0343, 0x0344, 0x034A, 0x034B, 0x034C,
             0x0303, 0x0302, 0x030C, 0x0350, 0x0300, 0x0301, 0x030B, 0x030F, 0x0312, 0x0313,
             0x0314, 0x033D, 0x0309, 0x0363, 0x0364, 0x0365, 0x0366, 0x0367, 0x0368, 0x0369,
             0x036A, 0x036B, 0x036C, 0x036D, 0x036E, 0x036F, 0x033E, 0x035B, 0x0346, 0x031A]
    below = [0x0316, 0x0317, 0x0318, 0x0319, 0x031C, 0x031D, 0x031E, 0x031F, 0x0320, 0x0324,
             0x0325, 0x0326, 0x0329, 0x032A, 0x032B, 0x032C, 0x032D, 0x032E, 0x032F, 0x0330,
             0x0331, 0x0333, 0x0339, 0x033A, 0x033B, 0x033C, 0x0345, 0x0347, 0x0348, 0x0349,
             0x034D, 0x034E, 0x0353, 0x0354, 0x0355, 0x0356, 0x0359, 0x035A, 0x0323]
    return {"tables": t, "upsideDown": flips, "zalgoAbove": above, "zalgoBelow": below}


def write(name, value):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        json.dump(value, f, ensure_ascii=False, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write("symbols.json", symbols())
    write("keywords.json", keywords())
    write("text_styles.json", text_styles())
