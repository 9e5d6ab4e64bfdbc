#include "media_hosts/media_host_descriptor.h"

namespace tolvara {

std::vector<MediaHostField> MediaHostDescriptor::secretFields() const {
  std::vector<MediaHostField> secrets;
  for (const auto& field : fields) {
    if (field.secret) secrets.push_back(field);
  }
  return secrets;
}

}  // namespace tolvara
