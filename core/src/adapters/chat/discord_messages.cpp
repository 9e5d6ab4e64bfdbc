#include "adapters/chat/discord_messages.h"

#include <cmath>

#include "adapters/chat/chat_common.h"
#include "adapters/chat/discord_descriptor.h"
#include "adapters/lenient_json.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "util/bounded_text.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

TextRules discordUnits(int maximum) {
  TextRules rules;
  rules.maxLength = maximum;
  rules.counting = CountingRule::utf16;
  return rules;
}

std::vector<std::string> discordChunks(const std::string& text) {
  if (text.empty()) return {};
  if (TextCounter::utf16(text) <= static_cast<std::size_t>(kDiscordMessageUnits)) return {text};
  std::vector<std::string> chunks;
  for (const auto& piece : TextSplitter::split(text, discordUnits(kDiscordMessageUnits), false)) {
    std::string trimmed = trimSpace(piece);
    if (!trimmed.empty()) chunks.push_back(std::move(trimmed));
  }
  return chunks;
}

}  // namespace

std::vector<DiscordMessage> discordMessages(const PostVariant& variant) {
  std::vector<DiscordMessage> messages;
  if (!variant.hasParagraphMedia()) {
    const std::vector<std::string> parts =
        variant.isThread() ? variant.threadParts : std::vector<std::string>{variant.text};
    for (const auto& part : parts) {
      if (!isBlank(part)) messages.push_back({part, {}});
    }
    if (messages.empty()) messages.push_back({"", {}});
    messages.front().files = variant.media;
    return messages;
  }
  for (const ParagraphSection& section : variant.paragraphSections()) {
    const std::vector<std::string> chunks = discordChunks(trimSpace(section.text));
    std::vector<std::vector<MediaAttachment>> groups;
    for (std::size_t i = 0; i < section.media.size(); i += kDiscordFilesPerMessage) {
      const auto end = std::min(section.media.size(), i + kDiscordFilesPerMessage);
      groups.emplace_back(section.media.begin() + static_cast<std::ptrdiff_t>(i),
                          section.media.begin() + static_cast<std::ptrdiff_t>(end));
    }
    std::size_t group = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      DiscordMessage message{chunks[i], {}};
      if (i + 1 == chunks.size() && !groups.empty()) message.files = groups[group++];
      messages.push_back(std::move(message));
    }
    for (; group < groups.size(); ++group) messages.push_back({"", groups[group]});
  }
  if (messages.empty()) messages.push_back({"", {}});
  return messages;
}

bool discordMentionsEveryone(std::string_view text) {
  // "@everyone" or "@here" not running on into a word; a plain scan, as the text may be a whole
  // article checked on every keystroke.
  const auto wordByte = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    for (const std::string_view name : {std::string_view("everyone"), std::string_view("here")}) {
      if (text.substr(at + 1, name.size()) != name) continue;
      const std::size_t after = at + 1 + name.size();
      if (after == text.size() || !wordByte(text[after])) return true;
    }
  }
  return false;
}

std::vector<std::string> discordWithEveryone(std::string_view text) {
  if (isBlank(text)) return {"@everyone"};
  if (TextCounter::utf16(text) + 10 <= static_cast<std::size_t>(kDiscordMessageUnits)) {
    return {"@everyone\n" + std::string(text)};
  }
  std::vector<std::string> pieces = TextSplitter::split(text, discordUnits(1990), false);
  pieces.front() = "@everyone\n" + pieces.front();
  return pieces;
}

std::string discordThreadName(const PostVariant& variant) {
  std::string name = trimSpace(variant.title.value_or(""));
  if (name.empty()) {
    const std::string body =
        trimSpace(variant.isThread() ? TextSplitter::withoutNumber(variant.threadParts.front(), 0,
                                                                   variant.threadParts.size())
                                     : variant.text);
    name = trimSpace(body.substr(0, body.find('\n')));
  }
  if (name.empty()) name = "New post";
  if (TextCounter::utf16(name) > 100) name = firstUtf16Units(name, 99) + "…";
  return name;
}

PublishError discordError(const TolvaraResponse& response, const std::string& label,
                          const Clock& clock) {
  const Json body = response.jsonMap();
  const int status = response.statusCode;
  const auto code = lenient_json::integer(lenient_json::at(body, "code"));
  const std::string message =
      chatText(lenient_json::at(body, "message")).value_or("HTTP " + std::to_string(status));
  PublishError error{.statusCode = status, .raw = chatSnippet(response.body())};
  if (status == 429) {
    const Json* global = lenient_json::at(body, "global");
    error.kind = PublishErrorKind::quota;
    error.message =
        label + ": rate limited" +
        (global != nullptr && global->is_boolean() && global->get<bool>() ? " (global)" : "");
    error.retryable = true;
    const Json* after = lenient_json::at(body, "retry_after");
    if (after != nullptr && after->is_number()) {
      const double milliseconds = std::ceil(after->get<double>() * 1000.0);
      error.retryAfter = std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds));
    } else {
      error.retryAfter = response.retryAfter(clock);
    }
  } else if (status == 401 || status == 403 || status == 404 || code == 10015 || code == 50027) {
    error.kind = PublishErrorKind::auth;
    error.message =
        label + ": the webhook no longer works (" + message + "). Create a new one and reconnect.";
  } else if (status == 413 || code == 40005) {
    error.kind = PublishErrorKind::validation;
    error.message = label + ": files too large for this server (" + message + ")";
  } else if (status >= 500) {
    error.kind = PublishErrorKind::network;
    error.message = label + ": Discord server error " + std::to_string(status);
    error.retryable = true;
  } else if (status == 400) {
    error.kind = PublishErrorKind::validation;
    error.message = label + ": " + message;
  } else {
    error.kind = PublishErrorKind::platform;
    error.message = label + ": " + message;
  }
  return error;
}

}  // namespace tolvara
