#include "util/replace_all.h"

namespace tolvara {

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position and never advance.
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace tolvara
