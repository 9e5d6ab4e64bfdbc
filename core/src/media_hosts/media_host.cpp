#include "media_hosts/media_host.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace tolvara {

HostedMedia MediaHost::uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                                  std::optional<std::chrono::seconds> ttl, const TolvaraHttp* via) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::filesystem::filesystem_error("The file cannot be read", path,
                                            std::make_error_code(std::errc::io_error));
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return upload(file, bytes, ttl, via);
}

}  // namespace tolvara
