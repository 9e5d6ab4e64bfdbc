// Reads TrueType and OpenType files without a font library: the faces of a file or collection,
// one face cut out as a standalone file, the whole-file check, the character map, and the
// family rename that lets the engine load a face under a name of our own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tolvara {

// One usable face in a font file.
struct FontFace {
  std::string family;
  std::string subfamily = "Regular";
  int weight = 400;
  bool italic = false;
  int index = 0;  // position in a collection; 0 for a single font

  bool operator==(const FontFace&) const = default;
  // For logs: "FontFace(Inter Regular 400 #0)".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] Json toJson() const;
  static std::optional<FontFace> tryParse(const Json& value);
};

// Answers exactly `length` bytes at `offset`, or nothing when that range is not within the
// source. The view stays valid until the next call.
using FontRangeReader =
    std::function<std::optional<std::string_view>(std::int64_t offset, std::int64_t length)>;

// A range reader over bytes in memory; the bytes must outlive it.
FontRangeReader bytesFontReader(std::string_view bytes);

// The faces of a file or collection, in face order; never fails (a bad face is left out, a bad
// read ends the listing with what was found so far).
std::vector<FontFace> readFontFaces(const FontRangeReader& read);
std::vector<FontFace> readFontFacesFromBytes(std::string_view bytes);

// The standalone file of one face: a single font as it is for index 0; a face of a collection
// rebuilt with its tables packed after its directory. Nothing for an unreadable face, a face
// whose tables repeat a tag or overlap each other, or one that would grow past the input.
std::optional<std::string> extractFontFace(std::string_view bytes, int index);

// True when the bytes are one complete, usable font (a collection is not).
bool isWholeFontFile(std::string_view bytes);

// Code point to glyph id from the best Unicode subtable; what could be read before a problem.
std::map<char32_t, std::uint32_t> readCharacterMap(std::string_view bytes);

std::optional<FontFace> regularFaceOf(const std::vector<FontFace>& faces);
std::optional<FontFace> boldFaceOf(const std::vector<FontFace>& faces);

// True when the extension of the name is ttf, otf, ttc or otc (any case).
bool isFontFilePath(std::string_view nameOrPath);

// The same single font with a new name table that names `family` (typographic and legacy
// family, full and PostScript names) and keeps the face's style name, so the engine registers
// it under `family` whatever the file called itself. Nothing when the bytes are not a whole font.
std::optional<std::string> renameFontFamily(std::string_view bytes, std::string_view family);

}  // namespace tolvara
