// Media-host kinds: descriptor plus a factory from settings to a working host. The whole
// application shares the one `builtIn` registry.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/tolvara_http.h"
#include "media_hosts/media_host.h"
#include "media_hosts/media_host_descriptor.h"
#include "media_hosts/media_host_options.h"
#include "media_hosts/media_host_support.h"

namespace tolvara {

using MediaHostFactory = std::function<std::shared_ptr<MediaHost>(
    const MediaHostSettings& settings, const TolvaraHttp& http, const MediaHostOptions& options)>;

class MediaHostRegistry {
 public:
  // Order matters: it is the order of the host picker (litterbox, s3, webdav, catbox, manual).
  static MediaHostRegistry builtIn();

  // Raises std::logic_error "Media host "<id>" registered twice" when the id is taken.
  void register_(MediaHostDescriptor descriptor, MediaHostFactory factory);
  [[nodiscard]] bool contains(const std::string& id) const;
  [[nodiscard]] const MediaHostDescriptor* descriptor(const std::string& id) const;
  [[nodiscard]] std::vector<MediaHostDescriptor> descriptors() const;
  // Labels of the required fields that are missing or blank, in field order.
  [[nodiscard]] std::vector<std::string> missingFields(const std::string& id,
                                                       const MediaHostSettings& settings) const;
  // (plain settings, secret settings); unknown keys and unknown kinds stay plain.
  [[nodiscard]] std::pair<MediaHostSettings, MediaHostSettings> split(
      const std::string& id, const MediaHostSettings& settings) const;
  // A working host; raises a not retryable MediaHostException for an unknown kind, missing
  // fields or values the host refuses. `options` carry the host's logger and, in tests, a
  // clock and retry pause of their own.
  [[nodiscard]] std::shared_ptr<MediaHost> create(const std::string& id,
                                                  const MediaHostSettings& settings,
                                                  const TolvaraHttp& http,
                                                  const MediaHostOptions& options) const;

 private:
  struct Kind {
    MediaHostDescriptor descriptor;
    MediaHostFactory factory;
  };
  const Kind* find(const std::string& id) const;

  std::vector<Kind> kinds_;  // in registration order
};

}  // namespace tolvara
