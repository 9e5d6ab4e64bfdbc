#include "sync/sync_backend.h"

#include <algorithm>

namespace tolvara {

bool isSyncConflictCopyName(std::string_view name, std::string_view file) {
  const auto dot = std::min(file.rfind('.'), file.size());
  const std::string_view stem = file.substr(0, dot);
  const std::string_view extension = file.substr(dot);
  // Names come from folder listings and hosts: one entry of the folder, never a path.
  const bool plain = name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
                     name.find("..") == std::string_view::npos;
  return plain && name != file && name.starts_with(stem) && name.ends_with(extension) &&
         !name.starts_with(".");
}

}  // namespace tolvara
