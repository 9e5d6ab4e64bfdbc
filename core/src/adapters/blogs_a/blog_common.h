// Helpers common to the blog adapters: lenient readers of answer
// values, the site address a user types (https only, loopback and development hosts aside),
// address joining, upload file names, times, answer snippets, the wording of unexpected
// failures, and the simple HTML we build post bodies from.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapters/adapter_exception.h"
#include "adapters/local_dev_host.h"
#include "http/http_failure.h"
#include "http/tolvara_response.h"
#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "model/text_block_style.h"
#include "util/cancellation_signal.h"
#include "util/json.h"
#include "util/timestamp.h"
#include "util/url.h"

namespace tolvara {
struct PostVariant;
}

namespace tolvara::blog_common {

// A non-blank string, returned untrimmed; nothing for anything else.
[[nodiscard]] std::optional<std::string> blogStr(const Json* value);
// A number cut toward zero, or a decimal integer text; nothing for anything else.
[[nodiscard]] std::optional<std::int64_t> blogInt(const Json* value);
// The member of an object, or nullptr.
[[nodiscard]] const Json* member(const Json& object, const char* key);

// The normalised address of a blog from what the user typed: https (http only for the user's
// own development hosts), lower-case host, the port when named, and the path of the site
// itself (admin and API paths cut off, no trailing "/"). Throws ConnectException on `field`.
[[nodiscard]] std::string parseBlogSiteUrl(std::string_view typed,
                                           const std::string& field = "site",
                                           const std::string& what = "site address");
using ::tolvara::isLocalDevHost;
// Scheme, lower-case host, explicit port and the path without a trailing "/".
[[nodiscard]] std::string blogOrigin(const Url& address);
// The base address with `path` appended; a non-empty `query` replaces the base's query.
[[nodiscard]] std::string joinPath(const std::string& base, std::string_view path,
                                   const QueryParameters& query = {});
// The address text of a parsed address, IPv6 literals in brackets.
[[nodiscard]] std::string hostWithPort(const Url& address);

// The name an attachment is uploaded under: ASCII letters, digits, ".", "_" and "-" only,
// always with an extension.
[[nodiscard]] std::string safeFileName(const MediaAttachment& media);
[[nodiscard]] std::string extensionForMime(std::string_view mimeType);
// "YYYY-MM-DDTHH:MM:SS" in UTC, without a fraction or a zone letter.
[[nodiscard]] std::string isoSecondsUtc(Timestamp time);

// The answer as text, cut after 600 UTF-16 code units with "…".
[[nodiscard]] std::string bodySnippet(const TolvaraResponse& response);
// A site's HTML page (a login page, a proxy's error page) rather than an API answer.
[[nodiscard]] bool isHtmlResponse(const TolvaraResponse& response);
// A publish failure that is not yet classified: answers, transport failures, the rest.
[[nodiscard]] PublishError unexpectedBlogError(const std::string& network,
                                               const std::exception& failure);

// A step (`label`, as "Uploading cover.jpg") that failed without an answer from the site:
// "<label> failed: <what the HTTP client says>", retryable.
[[nodiscard]] PublishError failedStepError(const std::string& label, const std::exception& failure);

// Runs one remote step: a refusal from the site is worded by the adapter's own
// `mapRefusal(failure, label)`, anything else on the way by failedStepError; a cancellation or a
// failure already worded passes through untouched.
template <typename MapRefusal, typename Action>
auto guardStep(const std::string& label, MapRefusal&& mapRefusal, Action&& action)
    -> decltype(action()) {
  try {
    return std::forward<Action>(action)();
  } catch (const AdapterException&) {
    throw;
  } catch (const OperationCancelledException&) {
    throw;
  } catch (const HttpFailure& failure) {
    throw AdapterException(mapRefusal(failure, label));
  } catch (const std::exception& failure) {
    throw AdapterException(failedStepError(label, failure));
  }
}

// Reverses the five escapes of escapeHtml ("&amp;" last, so "&amp;lt;" stays "&lt;").
[[nodiscard]] std::string decodeBasicEntities(std::string_view text);
// The "html" option is on, or the older "format" option says "html".
[[nodiscard]] bool wantsRawHtml(const PostVariant& variant);
// The user's own HTML when asked for, else the text as HTML blocks.
[[nodiscard]] std::string bodyHtml(const PostVariant& variant);
// Paragraphs (lines joined by <br>), "#" headings and "-"/"*" lists; links with a scheme linked.
// A block that `styles` names is the heading or list it was in the document it came from.
[[nodiscard]] std::string plainTextToHtml(std::string_view text,
                                          const TextBlockStyles& styles = {});
// The text escaped, every link that carries its own scheme made an anchor.
[[nodiscard]] std::string linkifyEscaped(std::string_view text);
// The figure of one uploaded file: audio, video, or a picture with its alternative text.
[[nodiscard]] std::string mediaFigureHtml(const MediaAttachment& media, const std::string& url,
                                          const std::string& imageClass = "wp-block-image");
// The hand-off HTML of the variant's article, with placeholders for its files.
[[nodiscard]] std::optional<std::string> articleHandoffHtml(const PostVariant& variant,
                                                            const std::string& network);
// Hand-off steps as the numbered list the hand-off sheet shows ("1. …" a line).
[[nodiscard]] std::string numberedSteps(const std::vector<std::string>& steps);
// A post's tags as the user types them into a blog's tag field: "a, b, c".
[[nodiscard]] std::string tagList(const std::vector<std::string>& tags);

}  // namespace tolvara::blog_common
