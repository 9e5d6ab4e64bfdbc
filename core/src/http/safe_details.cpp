#include "http/safe_details.h"

#include <regex>

namespace tolvara {

std::string safeDetails(std::string_view text) {
  static const std::regex webAddress(R"((https?://)([^/\s?#]+)[^\s]*)");
  static const std::regex bareUri(R"(uri=(?!https?://)\S+)");
  static const std::regex labelledValue(R"(\b(address|port|errno|uri)\s*=\s*\S*)");
  static const std::regex quotesSent(R"(["{}&]|\S=\S)");

  // Keep scheme, host and port; a "user:password@" part goes too, it is a credential.
  std::string cleaned;
  const std::string input(text);
  auto last = input.cbegin();
  for (std::sregex_iterator it(input.begin(), input.end(), webAddress), end; it != end; ++it) {
    const auto& match = *it;
    cleaned.append(last, match[0].first);
    std::string authority = match[2].str();
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    cleaned += match[1].str() + authority;
    last = match[0].second;
  }
  cleaned.append(last, input.cend());

  cleaned = std::regex_replace(cleaned, bareUri, "uri=(address removed)");
  const std::string probe = std::regex_replace(cleaned, labelledValue, "");
  if (std::regex_search(probe, quotesSent)) return std::string(kQuotedSystemMessage);
  return cleaned;
}

}  // namespace tolvara
