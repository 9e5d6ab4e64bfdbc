#include "media_hosts/s3_object_address.h"

#include <pugixml.hpp>

#include "media_hosts/host_http_failure.h"
#include "media_hosts/sigv4_signer.h"
#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

constexpr std::string_view kAwsDomain = "amazonaws.com";
constexpr std::string_view kB2Domain = "backblazeb2.com";

}  // namespace

bool S3Bucket::usesVirtualHost() const {
  switch (addressing) {
    case S3AddressingStyle::virtual_:
      return true;
    case S3AddressingStyle::path:
      return false;
    case S3AddressingStyle::auto_:
      break;
  }
  const std::string host = asciiLower(endpoint.host);
  return (host.ends_with(kAwsDomain) || host.ends_with(kB2Domain)) &&
         name.find('.') == std::string::npos;
}

std::string S3Bucket::objectUri(const std::string& key) const {
  if (usesVirtualHost()) {
    return endpoint.scheme + "://" + name + "." + s3Authority(endpoint) + endpoint.path + "/" +
           s3EncodedKey(key);
  }
  return endpoint.scheme + "://" + s3Authority(endpoint) + endpoint.path + "/" +
         SigV4Signer::uriEncode(name) + "/" + s3EncodedKey(key);
}

Url s3Endpoint(const Url& url) {
  Url out;
  out.scheme = url.scheme;
  out.hasAuthority = true;
  out.host = url.host;
  out.port = url.port;
  out.path = url.path;
  while (!out.path.empty() && out.path.back() == '/') out.path.pop_back();
  return out;
}

std::string s3Authority(const Url& url) {
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  return url.port ? host + ":" + std::to_string(*url.port) : host;
}

std::string s3EncodedKey(const std::string& key) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = key.find('/', start);
    out += SigV4Signer::uriEncode(
        key.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

S3ErrorDocument readS3ErrorDocument(const std::string& body) {
  S3ErrorDocument document;
  const std::string start = trimSpaceStart(body);
  if (start.empty() || start[0] != '<' || looksLikeHtml(start)) return document;
  pugi::xml_document xml;
  if (!xml.load_buffer(body.data(), body.size())) return document;
  const auto firstText = [&xml](const char* name) -> std::optional<std::string> {
    const pugi::xml_node node = xml.find_node(
        [name](const pugi::xml_node& n) { return std::string_view(n.name()) == name; });
    if (!node) return std::nullopt;
    return trimSpace(node.text().get());
  };
  document.code = firstText("Code");
  document.message = firstText("Message");
  return document;
}

}  // namespace tolvara
