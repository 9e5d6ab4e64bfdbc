// What the DEV, Hashnode and Micropub adapters share: lenient readers of answer and option
// values, upload file names, front-matter quoting, image lines appended to Markdown, and the
// wrapper that words the failure of one network request as a publish error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "http/tolvara_http.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/cancellation_signal.h"
#include "util/json.h"

namespace tolvara::blogs_common {

// A string that is not blank, trimmed; nothing for anything else.
[[nodiscard]] std::optional<std::string> blogStr(const Json* value);
[[nodiscard]] std::optional<std::string> blogStr(const Json& value);
// A number cut toward zero, or a trimmed decimal integer text; nothing for anything else.
[[nodiscard]] std::optional<std::int64_t> blogInt(const Json* value);
[[nodiscard]] std::optional<std::int64_t> blogInt(const Json& value);
// A copy of an object, else a new empty object (never null).
[[nodiscard]] Json blogMap(const Json* value);
[[nodiscard]] Json blogMap(const Json& value);
// A copy of an array, else an empty array.
[[nodiscard]] Json blogList(const Json* value);
[[nodiscard]] Json blogList(const Json& value);
// Comma-separated text or a list, as non-empty trimmed strings in order (duplicates kept).
[[nodiscard]] std::vector<std::string> blogStrings(const Json* value);
// The member of an object, or nullptr.
[[nodiscard]] const Json* member(const Json& object, const char* key);

// The attachment's own file name when it has one, else "<id>.<extension of its MIME type>".
[[nodiscard]] std::string blogFileName(const MediaAttachment& media);

// One double-quoted YAML scalar on one line (backslashes and quotes escaped, line feeds made
// blanks), so that a value can never open a key of its own in front matter.
[[nodiscard]] std::string yamlQuote(std::string_view text);

// The Markdown with one "![alt](url)" line per address appended after a blank line.
[[nodiscard]] std::string appendMarkdownImages(const std::string& markdown,
                                               const std::vector<std::string>& urls,
                                               const std::vector<std::optional<std::string>>& alts);

using HttpFailureMapper = std::function<PublishError(const HttpFailure&)>;

// The failure of one request as the AdapterException a publish reports: an answer through the
// adapter's own mapping, time-outs and transport failures as retryable network errors, answers
// that do not parse as unexpected. Already worded failures and cancellations pass unchanged.
[[nodiscard]] std::exception_ptr guardedFailure(const std::string& label,
                                                std::exception_ptr failure,
                                                const HttpFailureMapper& mapper);

template <typename Body>
auto guardBlog(const std::string& label, Body&& body, const HttpFailureMapper& mapper)
    -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    std::rethrow_exception(guardedFailure(label, std::current_exception(), mapper));
  }
}

}  // namespace tolvara::blogs_common
