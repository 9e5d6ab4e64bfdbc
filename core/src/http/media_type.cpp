#include "http/media_type.h"

#include "util/ascii.h"

namespace tolvara {
namespace {

bool isTokenChar(unsigned char c) {
  static constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  return c > 32 && c < 127 && kSeparators.find(static_cast<char>(c)) == std::string_view::npos;
}

void skipBlanks(std::string_view text, std::size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

std::optional<std::string> token(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && isTokenChar(static_cast<unsigned char>(text[i]))) ++i;
  if (i == start) return std::nullopt;
  return std::string(text.substr(start, i - start));
}

}  // namespace

std::optional<MediaType> MediaType::parse(std::string_view text) {
  MediaType out;
  std::size_t i = 0;
  skipBlanks(text, i);
  auto type = token(text, i);
  if (!type || i >= text.size() || text[i] != '/') return std::nullopt;
  ++i;
  auto subtype = token(text, i);
  if (!subtype) return std::nullopt;
  out.type = asciiLower(*type);
  out.subtype = asciiLower(*subtype);
  for (;;) {
    skipBlanks(text, i);
    if (i == text.size()) return out;
    if (text[i] != ';') return std::nullopt;
    ++i;
    skipBlanks(text, i);
    auto name = token(text, i);
    if (!name || i >= text.size() || text[i] != '=') return std::nullopt;
    ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      ++i;
      bool closed = false;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == '\\' && i < text.size()) {
          value.push_back(text[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          value.push_back(c);
        }
      }
      if (!closed) return std::nullopt;
    } else {
      auto plain = token(text, i);
      if (!plain) return std::nullopt;
      value = *plain;
    }
    out.parameters.emplace_back(asciiLower(*name), std::move(value));
  }
}

bool MediaType::hasParameter(std::string_view name) const {
  for (const auto& parameter : parameters) {
    if (parameter.first == name) return true;
  }
  return false;
}

std::string MediaType::toString() const {
  std::string out = type + "/" + subtype;
  for (const auto& [name, value] : parameters) {
    bool plain = !value.empty();
    for (char c : value) plain = plain && isTokenChar(static_cast<unsigned char>(c));
    if (plain) {
      out += "; " + name + "=" + value;
    } else {
      std::string quoted;
      for (char c : value) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
      }
      out += "; " + name + "=\"" + quoted + "\"";
    }
  }
  return out;
}

}  // namespace tolvara
