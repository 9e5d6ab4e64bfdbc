#include "adapters/nostr/nostr_notes.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

#include "text/url_detector.h"
#include "util/control_characters.h"
#include "util/joined.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

void nostrAddOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::string nostrLower(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

// Hashtags in the order met: after no letter, digit, "_", "&", "/" or "#", not digits only.
std::vector<std::string> nostrHashtagsIn(const std::string& text) {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8("(?<![\\p{L}\\p{N}_&/#])#([\\p{L}\\p{N}_]+)");
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, 0, where, status));
    if (U_FAILURE(status)) throw std::logic_error("hashtag pattern");
    return compiled;
  }();
  std::vector<std::string> out;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
  if (U_FAILURE(status)) return out;
  while (matcher->find(status) && U_SUCCESS(status)) {
    std::string name;
    matcher->group(1, status).toUTF8String(name);
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    nostrAddOnce(out, nostrLower(name));
  }
  return out;
}

}  // namespace

NostrTags buildNostrTags(bool firstPart, const std::vector<NostrUploadedMedia>& uploads,
                         const NostrNoteLinks& links, const std::string& publicKeyHex,
                         const PostVariant& variant, const std::string& partText) {
  NostrTags tags;
  if (links.rootId) {
    tags.push_back({"e", *links.rootId, links.relayHint, "root", publicKeyHex});
    if (links.parentId && *links.parentId != *links.rootId)
      tags.push_back({"e", *links.parentId, links.relayHint, "reply", publicKeyHex});
    tags.push_back({"p", publicKeyHex});
  }
  std::vector<std::string> hashtags = nostrHashtagsIn(partText);
  if (firstPart) {
    for (const std::string& tag : variant.tags) {
      std::string name = trimSpace(tag);
      if (name.starts_with('#')) name.erase(0, 1);
      if (!name.empty()) nostrAddOnce(hashtags, nostrLower(name));
    }
  }
  for (const std::string& hashtag : hashtags) tags.push_back({"t", hashtag});

  std::vector<std::string> links_;
  for (const UrlMatch& match : UrlDetector::find(partText)) {
    if (match.hasScheme) nostrAddOnce(links_, match.text);
  }
  if (firstPart && variant.link) {
    if (const std::string link = trimSpace(*variant.link); !link.empty())
      nostrAddOnce(links_, link);
  }
  for (const std::string& link : links_) tags.push_back({"r", link});
  for (const NostrUploadedMedia& upload : uploads) tags.push_back(upload.imeta);

  if (const std::string warning = trimSpace(variant.contentWarning.value_or(""));
      !warning.empty()) {
    tags.push_back({"content-warning", warning});
  } else if (variant.sensitive) {
    tags.push_back({"content-warning"});
  }
  // Tags count towards the id as the text does: signed without control characters.
  for (std::vector<std::string>& tag : tags) {
    for (std::string& element : tag) element = removeControlCharacters(element);
  }
  return tags;
}

std::string nostrNoteContent(const std::string& text,
                             const std::vector<NostrUploadedMedia>& uploads) {
  if (uploads.empty()) return text;
  std::vector<std::string> lines;
  for (const NostrUploadedMedia& upload : uploads) lines.push_back(upload.url);
  const std::string addresses = joined(lines, "\n");
  if (trimSpace(text).empty()) return addresses;
  return text + "\n\n" + addresses;
}

PublishError classifyRelayFailures(const std::vector<RelayAck>& failures) {
  std::vector<std::string> texts;
  for (const RelayAck& failure : failures) texts.push_back(failure.text());
  const std::string raw = joined(texts, "; ");
  auto anyPrefix = [&](const char* prefix) {
    return std::any_of(failures.begin(), failures.end(),
                       [&](const RelayAck& failure) { return failure.prefix() == prefix; });
  };
  const bool refused = std::any_of(failures.begin(), failures.end(), [](const RelayAck& failure) {
    return failure.status == RelayAckStatus::rejected;
  });
  auto error = [&raw](PublishErrorKind kind, bool retryable, std::string message,
                      bool withRaw = true) {
    return PublishError{.kind = kind,
                        .message = std::move(message),
                        .retryable = retryable,
                        .raw = withRaw ? std::optional(raw) : std::nullopt};
  };
  if (!failures.empty() && !refused) {
    const bool timedOut = std::any_of(
        failures.begin(), failures.end(),
        [](const RelayAck& failure) { return failure.status == RelayAckStatus::timeout; });
    if (timedOut) {
      return error(PublishErrorKind::network, true,
                   "No relay confirmed the note, and none of them has it, so nothing was posted. "
                   "Try again, or add other relays to the account.");
    }
    return error(PublishErrorKind::network, true, "Could not reach any Nostr relay.");
  }
  if (anyPrefix("rate-limited")) {
    return error(PublishErrorKind::quota, true,
                 "Relays are rate limiting your key; try again in a few minutes.");
  }
  if (anyPrefix("invalid")) {
    return error(PublishErrorKind::validation, false, "Relays rejected the note as invalid.");
  }
  for (const char* prefix : {"blocked", "restricted", "auth-required", "mute"}) {
    if (anyPrefix(prefix)) {
      return error(PublishErrorKind::configuration, false,
                   "Your relays do not accept notes from this key (they may be paid, "
                   "invite-only or need sign-in). Add free public relays to the account.",
                   false);
    }
  }
  if (anyPrefix("pow")) {
    return error(PublishErrorKind::platform, false,
                 "Your relays require proof-of-work, which TOLVARA does not do yet.");
  }
  return error(PublishErrorKind::platform, false, "No relay accepted the note.");
}

}  // namespace tolvara
