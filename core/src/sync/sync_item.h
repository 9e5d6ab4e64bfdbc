// One item a sync source offers: its JSON value and, when the source knows it, the time of
// its last change here.
#pragma once

#include <optional>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct SyncItem {
  Json value;
  std::optional<Timestamp> at;
};

}  // namespace tolvara
