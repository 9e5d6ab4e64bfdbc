#include "sync/sync_backend.h"

#include <algorithm>

namespace tolvara {

bool isSyncConflictCopyName(std::string_view name, std::string_view file) {
  const auto dot = std::min(file.rfind('.'), file.size());
  const std::string_view stem = file.substr(0, dot);
  const std::string_view extension = file.substr(dot);
  return name != file && name.starts_with(stem) && name.ends_with(extension) &&
         !name.starts_with(".");
}

}  // namespace tolvara
