// How a record's copyWith applies one optional field: a clear flag wins over a value given
// with it; with neither, the field keeps what it had.
#pragma once

#include <optional>

namespace tolvara {

template <typename T>
void changeOptional(std::optional<T>& field, const std::optional<T>& value, bool clear) {
  if (clear) {
    field.reset();
  } else if (value) {
    field = value;
  }
}

}  // namespace tolvara
