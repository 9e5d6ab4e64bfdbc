// UUIDs in their canonical lower-case text form: version 4 (random) and version 7
// (time-ordered, used for publish runs).
#pragma once

#include <string>

#include "util/timestamp.h"

namespace tolvara {

std::string uuidV4();
std::string uuidV7(Timestamp now);

}  // namespace tolvara
