#include "http/upload_trace.h"

namespace tolvara {

std::string UploadTrace::summary() const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return std::to_string(sent) + " of " + std::to_string(total) +
         " bytes handed to the connection, " + std::to_string(seconds) + " s, attempt " +
         std::to_string(attempt);
}

}  // namespace tolvara
