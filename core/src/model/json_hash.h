// Hashing of records whose equality is the equality of their JSON form, so that equal values
// hash equally without listing every field twice.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "util/json.h"

namespace tolvara {

inline std::size_t hashOfJson(const Json& value) {
  return std::hash<std::string>{}(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace tolvara
