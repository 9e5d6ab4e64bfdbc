#include "media/render_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "util/utf8.h"

namespace tolvara {

std::string stableHash(std::u16string_view text) {
  std::uint32_t h = 0x811C9DC5u;
  for (const char16_t unit : text) {
    h ^= static_cast<std::uint32_t>(unit);
    h *= 0x01000193u;  // unsigned arithmetic wraps modulo 2^32
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[h & 0xFu]);
    h >>= 4;
  } while (h != 0);
  return out;
}

std::string stableHash(std::string_view utf8) {
  return stableHash(toUtf16(utf8));
}

std::string stableJsonHash(const Json& value) {
  return stableHash(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json canonicalRenderParameters(const Json& value) {
  if (value.is_object()) {
    std::vector<std::pair<std::u16string, const Json*>> entries;
    entries.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
      entries.emplace_back(toUtf16(it.key()), &it.value());
    }
    // UTF-16 order differs from UTF-8 byte order above U+FFFF.
    std::sort(entries.begin(), entries.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    Json out = Json::object();
    for (const auto& [key, member] : entries) {
      out[toUtf8(key)] = canonicalRenderParameters(*member);
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(canonicalRenderParameters(element));
    return out;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (!std::isfinite(v)) return nullptr;
    const double r = std::round(v * 10000.0) / 10000.0;  // std::round: halves away from zero
    if (r == std::trunc(r) && std::fabs(r) < 9.0e15) {
      return static_cast<std::int64_t>(r);  // also turns -0 into 0
    }
    return r;
  }
  return value;
}

bool renderParametersEqual(const std::optional<Json>& a, const std::optional<Json>& b) {
  if (!a || !b) return !a && !b;
  return canonicalRenderParameters(*a).dump() == canonicalRenderParameters(*b).dump();
}

std::optional<std::string> renderKindOf(const MediaAttachment& attachment) {
  if (!attachment.renderParameters || !attachment.renderParameters->is_object()) {
    return std::nullopt;
  }
  const auto found = attachment.renderParameters->find("kind");
  if (found == attachment.renderParameters->end()) return std::nullopt;
  // Stored posts come from disk and from other devices: a damaged kind reads as none.
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace tolvara
