#include "util/counted_noun.h"

namespace tolvara {

std::string countedNoun(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace tolvara
