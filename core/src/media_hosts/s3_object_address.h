// Where an object of an S3-compatible bucket lives: the endpoint, the bucket and the addressing
// style give each key its address, and the store's XML error document names what went wrong.
// The media host and the sync backend address buckets the same way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "util/enum_names.h"
#include "util/url.h"

namespace tolvara {

enum class S3AddressingStyle { auto_, path, virtual_ };

template <>
struct EnumTraits<S3AddressingStyle> {
  static constexpr std::array<std::string_view, 3> names{"auto", "path", "virtual"};
};

struct S3Bucket {
  // Scheme, host, explicit port and the path without trailing slashes (see s3Endpoint).
  Url endpoint;
  std::string name;
  S3AddressingStyle addressing = S3AddressingStyle::auto_;

  // Virtual-host style for AWS and Backblaze endpoints in the auto style, unless the bucket
  // name has a dot (a dotted name would not match the provider's certificate).
  [[nodiscard]] bool usesVirtualHost() const;
  [[nodiscard]] std::string objectUri(const std::string& key) const;
};

// The endpoint reduced to scheme, host, explicit port and the path without trailing slashes;
// user information, query and fragment are dropped.
[[nodiscard]] Url s3Endpoint(const Url& url);
// The host with its explicit port, an IPv6 literal in brackets.
[[nodiscard]] std::string s3Authority(const Url& url);
// Each "/"-separated piece of the key encoded for a signed path.
[[nodiscard]] std::string s3EncodedKey(const std::string& key);

struct S3ErrorDocument {
  std::optional<std::string> code;
  std::optional<std::string> message;
};

// The trimmed "Code" and "Message" of an XML error body; nothing of either when the body is not
// XML (an HTML page from a proxy, say).
[[nodiscard]] S3ErrorDocument readS3ErrorDocument(const std::string& body);

}  // namespace tolvara
