// Flickr's OAuth 1.0a endpoints and upload service as TOLVARA uses them: the three-legged
// sign-in, signed uploads of files streamed from disk, and Flickr's XML answers and error codes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "adapters/adapter_context.h"
#include "adapters/art/flickr_descriptor.h"
#include "util/url.h"

namespace tolvara {

// What Flickr refused, with its error code or the HTTP status.
class FlickrException : public std::runtime_error {
 public:
  FlickrException(std::string message, std::optional<int> code = std::nullopt,
                  std::optional<int> status = std::nullopt);
  const std::string& message() const { return message_; }
  std::optional<int> code() const { return code_; }
  std::optional<int> status() const { return status_; }

 private:
  std::string message_;
  std::optional<int> code_;
  std::optional<int> status_;
};

struct FlickrRequestToken {
  std::string token;
  std::string tokenSecret;
};

struct FlickrAccess {
  std::string token;
  std::string tokenSecret;
  std::string userNsid;
  std::optional<std::string> username{};
  std::optional<std::string> fullname{};
};

struct FlickrCredentials {
  std::string appKey;
  std::string appSecret;
  std::string token{};  // empty before sign-in
  std::string tokenSecret{};
};

class FlickrApi {
 public:
  // `nonce` draws the oauth_nonce of each request (default: the secure random source).
  FlickrApi(AdapterContext& context, FlickrCredentials credentials, FlickrHosts hosts,
            std::function<std::string()> nonce = {});

  [[nodiscard]] FlickrRequestToken requestToken(const std::string& callback) const;
  [[nodiscard]] std::string authorizationUrl(const std::string& requestToken) const;
  // With the request token and its secret as this client's token.
  [[nodiscard]] FlickrAccess accessToken(const std::string& verifier) const;
  // The parameters and the OAuth ones, "oauth_signature" last.
  [[nodiscard]] QueryParameters signedParams(const std::string& method, const std::string& address,
                                             const QueryParameters& parameters) const;
  // The upload request's answer, whatever its status; the file goes out streamed from disk.
  [[nodiscard]] TolvaraResponse upload(const MediaAttachment& media, const MediaFile& file,
                                       const QueryParameters& fields) const;

  // Throws FlickrException for a refused upload or an answer that is not Flickr's XML.
  [[nodiscard]] static std::string photoIdFrom(const TolvaraResponse& response);
  [[nodiscard]] static std::string photoUrl(const std::string& nsid, const std::string& photoId,
                                            const FlickrHosts& hosts);
  [[nodiscard]] static PublishError mapUploadError(const FlickrException& error);

 private:
  [[nodiscard]] QueryParameters tokenCall(const std::string& path,
                                          const QueryParameters& parameters) const;

  AdapterContext& context_;
  FlickrCredentials credentials_;
  FlickrHosts hosts_;
  std::function<std::string()> nonce_;
};

}  // namespace tolvara
