// Readers for what a network answers: a value of the wrong type counts as absent rather than
// failing the read, because servers of one API family disagree on types (ids as numbers or
// texts, limits as texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tolvara::lenient_json {

// The member of an object, or nullptr (also when `object` is no object).
[[nodiscard]] const Json* at(const Json& object, const char* key);
// An integer; a number with a fraction is cut toward zero; a decimal text is parsed.
[[nodiscard]] std::optional<std::int64_t> integer(const Json* value);
[[nodiscard]] std::optional<std::string> text(const Json* value);
// The text entries of a list, in order.
[[nodiscard]] std::vector<std::string> textList(const Json* value);
// A text that is not empty, or a number written out (a floating-point one with at least one
// fraction digit: 2.0 gives "2.0"); nothing for anything else.
[[nodiscard]] std::optional<std::string> textOrNumber(const Json* value);
// An id sent as text or as a number, written out; empty for anything else.
[[nodiscard]] std::string idText(const Json* value);

}  // namespace tolvara::lenient_json
