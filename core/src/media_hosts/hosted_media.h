// Where a media host put one file: the public address a network fetches, what deleting it
// needs, and when the address stops working.
#pragma once

#include <optional>
#include <string>

#include "util/timestamp.h"

namespace tolvara {

struct HostedMedia {
  std::string hostId{};                  // "@fallback" appended when a fall-back host stored it
  std::string url{};                     // public https address
  std::optional<std::string> handle{};   // what `delete` needs; none when it cannot be deleted
  std::optional<Timestamp> expiresAt{};  // none: stays until deleted

  bool operator==(const HostedMedia&) const = default;
};

}  // namespace tolvara
