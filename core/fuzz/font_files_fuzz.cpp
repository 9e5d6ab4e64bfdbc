// The font file reader on any bytes: listing faces, cutting out each face, the whole-file check,
// the character map and the rename never fail, and what they answer stays within bounds: at
// most 256 faces, a cut-out face no larger than the file plus its own directory and padding,
// at most 200000 map entries without glyph 0, and a rename that stays a whole font.
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/font_files.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto faces = tolvara::readFontFacesFromBytes(bytes);
  FUZZ_CHECK(faces.size() <= 256);
  for (const tolvara::FontFace& face : faces) {
    FUZZ_CHECK(!face.family.empty() && face.family[0] != '.');
    FUZZ_CHECK(face.weight >= 1 && face.weight <= 1000);
    FUZZ_CHECK(tolvara::FontFace::tryParse(face.toJson()) == face);
  }
  for (int index = 0; index < 4; ++index) {
    const auto extracted = tolvara::extractFontFace(bytes, index);
    if (!extracted) continue;
    FUZZ_CHECK(extracted->size() <= size + 12 + 20 * 512);
    (void)tolvara::readFontFacesFromBytes(*extracted);
  }
  const bool whole = tolvara::isWholeFontFile(bytes);
  const auto map = tolvara::readCharacterMap(bytes);
  FUZZ_CHECK(map.size() <= 200000);
  for (const auto& [code, glyph] : map) FUZZ_CHECK(glyph != 0 && code <= 0x10FFFF);
  if (whole) {
    FUZZ_CHECK(!map.empty() && !faces.empty());
    const auto renamed = tolvara::renameFontFamily(bytes, "TOLVARA font: Fuzz");
    if (renamed) {
      FUZZ_CHECK(tolvara::isWholeFontFile(*renamed));
      const auto renamedFaces = tolvara::readFontFacesFromBytes(*renamed);
      FUZZ_CHECK(!renamedFaces.empty() && renamedFaces[0].family == "TOLVARA font: Fuzz");
    }
  }
  return 0;
}
