#include "adapters/server_id.h"

#include "adapters/adapter_context.h"
#include "adapters/lenient_json.h"
#include "util/bounded_text.h"
#include "util/control_characters.h"
#include "util/registrable_domain.h"
#include "util/url.h"

namespace tolvara {
namespace {

// Enough of a refused id to recognise it in the details, never the whole of a huge one.
constexpr std::size_t kShownIdUnits = 100;

std::string shownId(std::string_view id) {
  return boundedText(removeControlCharacters(id), kShownIdUnits);
}

}  // namespace

std::optional<std::string> checkedServerId(std::string_view id) {
  if (id.empty() || id.size() > kLongestServerId || id == "." || id == "..") return std::nullopt;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    // "?" and "#" would end the path it is put into, "%" would let a server decode a "/".
    if (byte <= 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%') {
      return std::nullopt;
    }
  }
  return std::string(id);
}

std::optional<std::string> serverIdAt(const Json& object, const char* key) {
  return checkedServerId(lenient_json::idText(lenient_json::at(object, key)));
}

std::optional<std::string> checkedServerAddress(std::string_view address) {
  if (address.size() > kLongestServerAddress || !isWebAddress(address)) return std::nullopt;
  return std::string(address);
}

std::optional<std::string> checkedCredentialDestination(
    std::string_view address, std::initializer_list<std::string_view> sites) {
  if (!checkedServerAddress(address)) return std::nullopt;
  const auto url = Url::parse(address);
  if (!url || url->host.empty() || !url->userInfo.empty()) return std::nullopt;
  if (url->scheme != "https" && !(url->scheme == "http" && isLoopbackHost(url->host))) {
    return std::nullopt;
  }
  for (const std::string_view site : sites) {
    const auto given = Url::parse(site);
    const std::string host = given && given->hasAuthority ? given->host : std::string(site);
    if (!host.empty() && sameSite(url->host, host)) return std::string(address);
  }
  return std::nullopt;
}

PublishError refusedPostIdError(const AdapterContext& context, std::string_view id) {
  return context.outcomeUnknownError("The answer named the post with an unusable id: " +
                                     shownId(id));
}

PublishError refusedMediaIdError(std::string_view networkName, std::string_view id) {
  return PublishError{
      .kind = PublishErrorKind::platform,
      .message = std::string(networkName) + " answered the upload with an unusable media id",
      .retryable = false,
      .raw = shownId(id)};
}

}  // namespace tolvara
