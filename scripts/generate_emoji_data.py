#!/usr/bin/env python3
"""Builds core/data/characters/emoji.tsv, the emoji panel's catalogue, from Debian's unicode-data
(emoji-test.txt). Run it after a Unicode update and commit the output; the build does not run it.

One line per emoji in the file's order (which is the order of the grid), tab separated:
    unified  category  subcategory  added_in  name  short_names  text  skin_variations
`unified` is the code points in upper-case hexadecimal joined by "-"; `category` the index of
the group among the nine shown; `short_names` are separated by ","; `skin_variations` is the
unified form of each skin-tone variant, separated by " ". Lines starting with "#" are comments.

    python3 scripts/generate_emoji_data.py [output file]
"""
import hashlib
import os
import sys

SOURCE = "/usr/share/unicode/emoji/emoji-test.txt"
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "core", "data", "characters", "emoji.tsv")

CATEGORIES = ["Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
              "Travel & Places", "Activities", "Objects", "Symbols", "Flags"]
MODIFIERS = {0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF}
# The emoticons people type for the most common faces.
EMOTICONS = {
    "1F600": ":D", "1F642": ":)", "1F641": ":(", "1F609": ";)", "1F61B": ":P",
    "1F62E": ":o", "1F610": ":|", "1F615": ":/", "1F622": ":'(", "2764-FE0F": "<3",
    "1F494": "</3", "1F60E": "8)",
}


def unified(points):
    return "-".join("%04X" % p for p in points)


def main():
    raw = open(SOURCE, "rb").read()
    version = "?"
    records = []
    by_base = {}
    group = subgroup = None
    for line in raw.decode("utf-8").splitlines():
        if line.startswith("# Version:"):
            version = line.split(":", 1)[1].strip()
        if line.startswith("# group:"):
            group = line.split(":", 1)[1].strip()
            continue
        if line.startswith("# subgroup:"):
            subgroup = line.split(":", 1)[1].strip()
            continue
        if not line or line.startswith("#") or group not in CATEGORIES:
            continue
        data, comment = line.split("#", 1)
        points_text, status = (part.strip() for part in data.split(";"))
        if status != "fully-qualified":
            continue
        points = [int(p, 16) for p in points_text.split()]
        _glyph, added, name = comment.strip().split(" ", 2)
        base_key = tuple(p for p in points if p not in MODIFIERS and p != 0xFE0F)
        if any(p in MODIFIERS for p in points):
            base = by_base.get(base_key)
            if base is not None:
                base["variations"].append(unified(points))
                continue
        short = name.lower().replace(":", "").replace(",", "").replace("\u201c", "") \
            .replace("\u201d", "").replace(" ", "_")
        record = {
            "unified": unified(points), "category": CATEGORIES.index(group),
            "subcategory": subgroup, "added_in": added.lstrip("E"), "name": name.lower(),
            "short_names": short, "variations": [],
        }
        record["text"] = EMOTICONS.get(record["unified"], "")
        by_base.setdefault(base_key, record)
        records.append(record)
    with open(OUT, "w", encoding="utf-8", newline="\n") as out:
        out.write("# Emoji of Unicode emoji-test.txt version %s, sha256 %s\n"
                  % (version, hashlib.sha256(raw).hexdigest()))
        out.write("# unified\tcategory\tsubcategory\tadded_in\tname\tshort_names\ttext\t"
                  "skin_variations\n")
        for r in records:
            out.write("\t".join([r["unified"], str(r["category"]), r["subcategory"], r["added_in"],
                                 r["name"], r["short_names"], r["text"],
                                 " ".join(r["variations"])]) + "\n")
    print("%d emoji written to %s" % (len(records), OUT))


if __name__ == "__main__":
    main()
