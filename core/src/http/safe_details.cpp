#include "http/safe_details.h"

#include <array>

#include "util/ascii.h"

namespace tolvara {
namespace {

// Hand-written scans rather than std::regex: libstdc++'s matcher recurses once per character,
// so one long address in a failure text overflowed the stack. Character classes are those of
// the patterns this follows ("\s" and "\b" in the C locale).

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isAuthorityChar(char c) {
  return !isBlank(c) && c != '/' && c != '?' && c != '#';
}

std::size_t skipNonBlank(std::string_view text, std::size_t i) {
  while (i < text.size() && !isBlank(text[i])) ++i;
  return i;
}

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// The length of "http://" or "https://" in any case at `i`, or 0.
std::size_t schemeAt(std::string_view text, std::size_t i) {
  const std::string_view rest = text.substr(i);
  if (equalsIgnoreAsciiCase(rest.substr(0, 8), "https://")) return 8;
  if (equalsIgnoreAsciiCase(rest.substr(0, 7), "http://")) return 7;
  return 0;
}

// "(https?://)([^/\s?#]+)[^\s]*": keeps scheme and authority, without a "user:password@" part
// (a credential).
std::string cutWebAddresses(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t scheme = schemeAt(text, i);
    const std::size_t hostStart = i + scheme;
    if (scheme == 0 || hostStart >= text.size() || !isAuthorityChar(text[hostStart])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t hostEnd = hostStart;
    while (hostEnd < text.size() && isAuthorityChar(text[hostEnd])) ++hostEnd;
    std::string_view authority = text.substr(hostStart, hostEnd - hostStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    out.append(text.substr(i, scheme));
    out.append(authority);
    i = skipNonBlank(text, hostEnd);
  }
  return out;
}

// "uri=(?!https?://)\S+" becomes "uri=(address removed)".
std::string replaceBareUris(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t valueStart = i + 4;
    if (text.substr(i).starts_with("uri=") && valueStart < text.size() &&
        !isBlank(text[valueStart]) && schemeAt(text, valueStart) == 0) {
      out.append("uri=(address removed)");
      i = skipNonBlank(text, valueStart);
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Socket errors label values ("address=…", "port=…", "errno=…", "uri=…"); drop them whole,
// as "\b(address|port|errno|uri)\s*=\s*\S*" would.
std::string withoutLabelledValues(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kLabels = {"address", "port", "errno", "uri"};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool boundary = (i == 0 || !isWordChar(text[i - 1])) && isWordChar(text[i]);
    std::size_t end = std::string_view::npos;
    if (boundary) {
      for (std::string_view label : kLabels) {
        if (!text.substr(i).starts_with(label)) continue;
        const std::size_t equals = skipBlanks(text, i + label.size());
        if (equals < text.size() && text[equals] == '=') {
          end = skipNonBlank(text, skipBlanks(text, equals + 1));
        }
        break;
      }
    }
    if (end != std::string_view::npos) {
      i = end;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Heuristic for a payload echoed back (JSON, form data, key=value): better to lose a whole
// message than to leak a token in it.
bool quotesWhatWasSent(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '{' || c == '}' || c == '&') return true;
    if (c == '=' && i > 0 && i + 1 < text.size() && !isBlank(text[i - 1]) &&
        !isBlank(text[i + 1])) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string safeDetails(std::string_view text) {
  std::string cleaned = replaceBareUris(cutWebAddresses(text));
  if (quotesWhatWasSent(withoutLabelledValues(cleaned))) return std::string(kQuotedSystemMessage);
  return cleaned;
}

}  // namespace tolvara
