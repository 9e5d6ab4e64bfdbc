// Puts a note's media online before the note is signed: on the account's NIP-96 server (with
// NIP-98 authorisation signed by the user's key) or else on the public media host from the
// settings. Each file comes back with its address and its NIP-92 "imeta" tag.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "adapters/nostr/nostr_keys.h"
#include "http/tolvara_http.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"

namespace tolvara {

class AdapterContext;
class HttpFailure;

// Quoted in the messages that ask for a NIP-96 server.
inline constexpr const char* kNostrExampleMediaServer = "https://nostr.build";

struct NostrUploadedMedia {
  std::string url;
  std::vector<std::string> imeta;  // the whole tag, "imeta" first
  bool operator==(const NostrUploadedMedia&) const = default;
};

class NostrMediaUploader {
 public:
  NostrMediaUploader(AdapterContext& context, NostrKeys keys, std::string server,
                     std::function<std::int64_t()> nowSeconds,
                     std::chrono::milliseconds pollInterval = std::chrono::seconds(2),
                     int maxPolls = 15);

  // Sequential, so the note's media order holds; throws AdapterException at the first failure.
  [[nodiscard]] std::vector<NostrUploadedMedia> uploadAll(
      const std::vector<MediaAttachment>& media);
  // "Nostr " + Base64 of a signed kind 27235 event for this address and method.
  [[nodiscard]] std::string nip98Header(const std::string& url, const std::string& method) const;

 private:
  [[nodiscard]] std::string discover();
  [[nodiscard]] Json fetchJson(const std::string& label, const std::string& url,
                               const HttpHeaders& headers);
  [[nodiscard]] NostrUploadedMedia viaServer(const std::string& uploadUrl,
                                             const MediaAttachment& media,
                                             const std::string& bytes);
  [[nodiscard]] Json poll(const std::string& processingUrl);
  [[nodiscard]] NostrUploadedMedia viaHost(const MediaAttachment& media, const std::string& bytes);

  AdapterContext& context_;
  NostrKeys keys_;
  std::string server_;
  std::function<std::int64_t()> nowSeconds_;
  std::chrono::milliseconds pollInterval_;
  int maxPolls_;
};

[[nodiscard]] PublishError mapNip96Failure(const HttpFailure& failure, const std::string& label);
[[nodiscard]] std::vector<std::string> buildImeta(const std::string& url,
                                                  const MediaAttachment& media,
                                                  const std::map<std::string, std::string>& tags);

}  // namespace tolvara
