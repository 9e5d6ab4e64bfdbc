#include "util/control_characters.h"

#include <algorithm>

namespace tolvara {

bool hasRemovedControlCharacters(std::string_view utf8) {
  return std::any_of(utf8.begin(), utf8.end(), [](char byte) {
    return isRemovedControlCharacter(static_cast<unsigned char>(byte));
  });
}

std::string removeControlCharacters(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char byte : utf8) {
    if (!isRemovedControlCharacter(static_cast<unsigned char>(byte))) out.push_back(byte);
  }
  return out;
}

}  // namespace tolvara
