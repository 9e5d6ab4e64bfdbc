// The member names of a JSON object in the order they are written, so a test states which keys a
// record writes and in what order.
#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace tolvara::testing {

inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace tolvara::testing
