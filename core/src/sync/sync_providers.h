// The places the sync file can live, as plain rows: the sync settings offer them and the
// application builds the matching backend from a row's kind.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"

namespace tolvara {

enum class SyncBackendKind { folder, googleDrive, webdav, s3 };

template <>
struct EnumTraits<SyncBackendKind> {
  static constexpr std::array<std::string_view, 4> names{"folder", "googleDrive", "webdav", "s3"};
};

// "SyncBackendKind.<name>".
std::string toString(SyncBackendKind kind);

struct SyncProvider {
  std::string id;    // stored in the sync settings
  std::string name;  // also the default label of a picked phone folder
  SyncBackendKind kind = SyncBackendKind::folder;
  std::string hint;                            // desktop setup hint
  std::optional<std::string> iosHint{};        // folder kind only
  std::optional<std::string> androidHint{};    // folder kind only
  std::optional<std::string> placeholder{};    // example address, WebDAV and S3 kinds
  std::optional<std::string> defaultRegion{};  // S3 kind

  // Desktop systems pass both flags off and see every row.
  [[nodiscard]] bool availableOn(bool android, bool ios) const;
};

// Built once, in the order the settings show them.
const std::vector<SyncProvider>& syncProviders();
// The first row with that id, or nothing.
const SyncProvider* syncProviderById(std::string_view id);

}  // namespace tolvara
