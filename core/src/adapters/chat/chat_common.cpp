#include "adapters/chat/chat_common.h"

#include <cmath>
#include <filesystem>

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"
#include "adapters/publish_failure.h"
#include "http/tolvara_http.h"
#include "model/audio_format.h"
#include "util/ascii.h"
#include "util/bounded_text.h"
#include "util/cancellation_signal.h"
#include "util/replace_all.h"
#include "util/whitespace.h"

namespace tolvara {

std::string chatSnippet(std::string_view text, std::size_t maximum) {
  return boundedText(text, maximum);
}

std::optional<std::string> chatId(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    return value->is_number_unsigned() ? std::to_string(value->get<std::uint64_t>())
                                       : std::to_string(value->get<std::int64_t>());
  }
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    if (!std::isfinite(number)) return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(number));
  }
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (isBlank(text)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

std::optional<std::string> chatText(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (isBlank(text)) return std::nullopt;
  return text;
}

std::string chatExtension(std::string_view mimeType) {
  if (auto audio = canonicalAudioMimeType(mimeType)) return audioExtensionFor(*audio);
  const auto slash = mimeType.rfind('/');
  std::string sub =
      asciiLower(slash == std::string_view::npos ? mimeType : mimeType.substr(slash + 1));
  if (sub == "jpeg") return "jpg";
  if (sub == "quicktime") return "mov";
  if (sub == "x-m4v") return "m4v";
  if (sub == "svg+xml") return "svg";
  return sub;
}

std::string chatFileName(const MediaAttachment& media) {
  const std::string name = trimSpace(media.fileName.value_or(""));
  if (!name.empty()) return name;
  return media.id + "." + chatExtension(media.mimeType);
}

std::string chatMasked(std::string text, const std::optional<std::string>& secret) {
  if (!secret || secret->empty()) return text;
  return replaceAll(text, *secret, "<token>");
}

PublishError chatUnexpected(const std::exception& failure, const std::string& name,
                            const std::optional<std::string>& secret) {
  const std::string details = chatMasked(TolvaraHttp::transportDetails(failure), secret);
  if (TolvaraHttp::isTransportError(failure)) {
    return PublishError{.kind = PublishErrorKind::network,
                        .message = "Could not reach " + name,
                        .retryable = true,
                        .raw = chatSnippet(details)};
  }
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure) != nullptr) {
    return PublishError{.kind = PublishErrorKind::configuration,
                        .message =
                            "A media file for this post is missing or unreadable. Re-attach it "
                            "and try again.",
                        .raw = chatSnippet(details)};
  }
  return PublishError{
      .kind = PublishErrorKind::platform,
      .message = "Unexpected error while posting via " + name + ": " + chatSnippet(details, 200)};
}

PublishResult chatPublishFrame(const std::string& network, AdapterContext& context,
                               const std::function<PublishError(const std::exception&)>& describe,
                               const std::function<PublishResult()>& body) {
  PublishResult result;
  try {
    result = body();
  } catch (const OperationCancelledException&) {
    throw;  // the adapter frame reports the cancel
  } catch (const std::exception& failure) {
    if (auto settled = settledPublishError(failure)) {
      result = PublishResult::failure(*settled);
    } else {
      result = PublishResult::failure(describe(failure));
    }
  }
  if (!result.success && result.error && result.error->kind != PublishErrorKind::cancelled) {
    context.log().warn(network + " publish failed: " + result.error->message);
  }
  return result;
}

}  // namespace tolvara
