#include "adapters/blogs_b/blogs_common.h"

#include <cmath>
#include <limits>

#include "http/transport_error.h"
#include "util/replace_all.h"
#include "util/whitespace.h"

namespace tolvara::blogs_common {

std::optional<std::string> blogStr(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  std::string text = trimSpace(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> blogStr(const Json& value) {
  return blogStr(&value);
}

std::optional<std::int64_t> blogInt(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!(number > -9.2e18 && number < 9.2e18)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (!value->is_string()) return std::nullopt;
  const std::string text = trimSpace(value->get_ref<const std::string&>());
  std::size_t at = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) at = 1;
  if (at == text.size() || text.size() - at > 18) return std::nullopt;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return std::stoll(text);
}

std::optional<std::int64_t> blogInt(const Json& value) {
  return blogInt(&value);
}

Json blogMap(const Json* value) {
  if (value && value->is_object()) return *value;
  return Json::object();
}

Json blogMap(const Json& value) {
  return blogMap(&value);
}

Json blogList(const Json* value) {
  if (value && value->is_array()) return *value;
  return Json::array();
}

Json blogList(const Json& value) {
  return blogList(&value);
}

std::vector<std::string> blogStrings(const Json* value) {
  std::vector<std::string> out;
  if (value && value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = text.find(',', start);
      std::string piece = trimSpace(text.substr(start, comma - start));
      if (!piece.empty()) out.push_back(std::move(piece));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  }
  for (const Json& element : blogList(value)) {
    if (auto text = blogStr(element)) out.push_back(std::move(*text));
  }
  return out;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string blogFileName(const MediaAttachment& media) {
  if (media.fileName && !media.fileName->empty()) return *media.fileName;
  const std::string& mime = media.mimeType;
  const std::size_t slash = mime.rfind('/');
  std::string extension = slash == std::string::npos ? mime : mime.substr(slash + 1);
  if (extension == "jpeg") extension = "jpg";
  if (extension == "quicktime") extension = "mov";
  return media.id + "." + extension;
}

std::string yamlQuote(std::string_view text) {
  std::string out = replaceAll(std::string(text), "\\", "\\\\");
  out = replaceAll(std::move(out), "\"", "\\\"");
  out = replaceAll(std::move(out), "\n", " ");
  return "\"" + out + "\"";
}

std::string appendMarkdownImages(const std::string& markdown, const std::vector<std::string>& urls,
                                 const std::vector<std::optional<std::string>>& alts) {
  if (urls.empty()) return markdown;
  std::string lines;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    std::string alt = i < alts.size() && alts[i] ? *alts[i] : std::string();
    for (char& c : alt) {
      if (c == '[' || c == ']' || c == '\n' || c == '\r') c = ' ';
    }
    if (i > 0) lines += "\n\n";
    lines += "![" + trimSpace(alt) + "](" + urls[i] + ")";
  }
  const std::string text = trimSpaceEnd(markdown);
  if (text.empty()) return lines;
  return text + "\n\n" + lines;
}

std::exception_ptr guardedFailure(const std::string& label, std::exception_ptr failure,
                                  const HttpFailureMapper& mapper) {
  try {
    std::rethrow_exception(failure);
  } catch (const AdapterException&) {
    return failure;
  } catch (const OperationCancelledException&) {
    return failure;
  } catch (const HttpFailure& answer) {
    return std::make_exception_ptr(AdapterException(mapper(answer)));
  } catch (const TimeoutFailure& timeout) {
    return std::make_exception_ptr(
        AdapterException(PublishError{.kind = PublishErrorKind::network,
                                      .message = label + ": timed out",
                                      .retryable = true,
                                      .raw = TolvaraHttp::transportDetails(timeout)}));
  } catch (const TransportError& transport) {
    return std::make_exception_ptr(
        AdapterException(PublishError{.kind = PublishErrorKind::network,
                                      .message = label + ": network error",
                                      .retryable = true,
                                      .raw = TolvaraHttp::transportDetails(transport)}));
  } catch (const Json::exception& malformed) {
    return std::make_exception_ptr(
        AdapterException(PublishError{.kind = PublishErrorKind::platform,
                                      .message = label + ": unexpected response",
                                      .retryable = false,
                                      .raw = std::string(malformed.what())}));
  } catch (...) {
    return failure;
  }
}

}  // namespace tolvara::blogs_common
