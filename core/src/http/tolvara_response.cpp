#include "http/tolvara_response.h"

#include "http/retry_after.h"
#include "util/utf8.h"

namespace tolvara {

std::string firstUtf16Units(std::string_view text, std::size_t count, bool* cut) {
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    const std::size_t width = decodeUtf8At(text, next) >= 0x10000 ? 2 : 1;
    if (units + width > count) break;
    units += width;
    pos = next;
  }
  if (cut) *cut = pos < text.size();
  return std::string(text.substr(0, pos));
}

std::string TolvaraResponse::body() const {
  return sanitizeUtf8(bodyBytes);
}

std::optional<Json> TolvaraResponse::json() const {
  if (bodyBytes.empty()) return std::nullopt;
  Json parsed = Json::parse(body(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

Json TolvaraResponse::jsonMap() const {
  auto parsed = json();
  if (parsed && parsed->is_object()) return std::move(*parsed);
  return Json::object();
}

std::optional<std::string> TolvaraResponse::header(const std::string& lowerCaseName) const {
  const auto found = headers.find(lowerCaseName);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

std::optional<std::chrono::microseconds> TolvaraResponse::retryAfter(const Clock& clock) const {
  return parseRetryAfter(header("retry-after"), clock());
}

}  // namespace tolvara
