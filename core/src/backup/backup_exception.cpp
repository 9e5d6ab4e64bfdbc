#include "backup/backup_exception.h"

namespace tolvara {

std::string BackupException::toString() const {
  return "BackupException(" + std::string(enumName(kind_)) + "): " + what();
}

}  // namespace tolvara
