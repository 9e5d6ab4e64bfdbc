// A base for test media hosts that only look at the bytes they are given: a file upload reads
// the file whole and passes it to `upload`. Real hosts stream files and implement both.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "media_hosts/media_host.h"

namespace tolvara::testing {

class BytesMediaHost : public MediaHost {
 public:
  HostedMedia uploadFile(const MediaAttachment& file, const std::filesystem::path& path,
                         std::optional<std::chrono::seconds> ttl = std::nullopt,
                         const TolvaraHttp* via = nullptr) override {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      throw std::filesystem::filesystem_error("The file cannot be read", path,
                                              std::make_error_code(std::errc::io_error));
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return upload(file, bytes, ttl, via);
  }
};

}  // namespace tolvara::testing
