// What the Discord, Matrix and Telegram adapters share: answer ids, upload file names, error
// snippets with tokens masked, the one flood-wait retry of a later message, and the frame that
// turns a failed publish into a logged, failed result.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/media_attachment.h"
#include "model/publish_result.h"
#include "util/json.h"

namespace tolvara {

class AdapterContext;

// The longest wait a network may ask for before a later message is sent again.
inline constexpr std::chrono::seconds kChatFloodWaitCap{10};

// The text when it has at most `maximum` UTF-16 code units, else that many followed by "…".
[[nodiscard]] std::string chatSnippet(std::string_view text, std::size_t maximum = 300);
// A number as its whole decimal digits, a text that is not blank as it is; else nothing.
[[nodiscard]] std::optional<std::string> chatId(const Json* value);
// A text whose trimmed form is not empty, as it is; else nothing.
[[nodiscard]] std::optional<std::string> chatText(const Json* value);
// "jpg", "mov", "m4v", "svg", a sound type's own extension, else the subtype in lower case.
[[nodiscard]] std::string chatExtension(std::string_view mimeType);
// The trimmed file name, else id + "." + extension.
[[nodiscard]] std::string chatFileName(const MediaAttachment& media);
// Every occurrence of `secret` replaced by "<token>".
[[nodiscard]] std::string chatMasked(std::string text, const std::optional<std::string>& secret);

// A failure no network rule knows: unreachable, an unreadable media file, or unexpected.
// `name` is the host the messages name; `secret` never appears in the result.
[[nodiscard]] PublishError chatUnexpected(const std::exception& failure, const std::string& name,
                                          const std::optional<std::string>& secret = std::nullopt);

// How long a failure asks to wait before sending again, or nothing when it is no flood limit.
using ChatFloodWait =
    std::function<std::optional<std::chrono::microseconds>(const std::exception&)>;

// Runs `send`; when it fails with a flood limit of at most ten seconds, waits that long through
// the context (a cancel ends the wait) and sends once more. Any other failure goes on as it is.
template <typename Send>
auto chatSendWithFloodWait(Send&& send, const ChatFloodWait& floodWait,
                           const std::function<void(std::chrono::microseconds)>& wait)
    -> std::invoke_result_t<Send&> {
  std::optional<std::chrono::microseconds> pause;
  try {
    return send();
  } catch (const std::exception& failure) {
    pause = floodWait(failure);
    if (!pause || *pause > kChatFloodWaitCap) throw;
  }
  wait(*pause);
  return send();
}

// The publish of one chat network: any failure of `body` other than a cancellation becomes a
// failed result (classified failures keep their error, the rest go through `describe`), and a
// failed result is logged once as "<network> publish failed: <message>".
[[nodiscard]] PublishResult chatPublishFrame(
    const std::string& network, AdapterContext& context,
    const std::function<PublishError(const std::exception&)>& describe,
    const std::function<PublishResult()>& body);

}  // namespace tolvara
