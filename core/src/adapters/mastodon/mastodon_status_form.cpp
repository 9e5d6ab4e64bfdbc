#include "adapters/mastodon/mastodon_status_form.h"

#include "util/ascii.h"
#include "util/digest.h"
#include "util/whitespace.h"

namespace tolvara {

std::string mastodonVisibility(Visibility visibility) {
  switch (visibility) {
    case Visibility::public_:
      return "public";
    case Visibility::unlisted:
      return "unlisted";
    case Visibility::followers:
      return "private";
    case Visibility::private_:
      return "direct";
  }
  return "public";
}

std::optional<std::string> mastodonLanguageCode(const std::optional<std::string>& language) {
  if (!language) return std::nullopt;
  const std::string first = language->substr(0, language->find_first_of("-_"));
  if (first.size() < 2 || first.size() > 3) return std::nullopt;
  std::string code;
  for (char c : first) {
    const char lowered = asciiLower(c);
    if (lowered < 'a' || lowered > 'z') return std::nullopt;
    code += lowered;
  }
  return code;
}

MastodonStatusForm mastodonStatusForm(const std::string& text,
                                      const std::vector<std::string>& mediaIds,
                                      const PostVariant& variant,
                                      const MastodonInstanceProfile& profile,
                                      const std::optional<std::string>& inReplyToId,
                                      const std::optional<Timestamp>& holdUntil) {
  MastodonStatusForm form{{"status", text}};
  for (const auto& id : mediaIds) form.emplace_back("media_ids[]", id);
  form.emplace_back("visibility", mastodonVisibility(variant.visibility));
  const std::string warning = trimSpace(variant.contentWarning.value_or(""));
  if (!warning.empty()) form.emplace_back("spoiler_text", warning);
  if (variant.sensitive) form.emplace_back("sensitive", "true");
  if (auto code = mastodonLanguageCode(variant.language)) form.emplace_back("language", *code);
  if (inReplyToId) form.emplace_back("in_reply_to_id", *inReplyToId);
  if (holdUntil) form.emplace_back("scheduled_at", formatTimestamp(*holdUntil));
  if (profile.needsPlainContentType()) form.emplace_back("content_type", "text/plain");
  return form;
}

std::string mastodonIdempotencyKey(const std::string& accountId, const std::string& postId,
                                   std::size_t partIndex,
                                   const std::vector<std::string>& attachmentIds,
                                   const MastodonStatusForm& form, std::int64_t attemptSeries) {
  std::string ids;
  for (std::size_t i = 0; i < attachmentIds.size(); ++i) {
    if (i > 0) ids += ",";
    ids += attachmentIds[i];
  }
  std::string pairs;
  bool first = true;
  for (const auto& [name, value] : form) {
    if (name == "media_ids[]") continue;
    if (!first) pairs += "\n";
    first = false;
    pairs += name + "=" + value;
  }
  // Series 0 leaves the key as it always was, so creates already under way keep theirs.
  const std::string series = attemptSeries == 0 ? "" : "|series=" + std::to_string(attemptSeries);
  const std::string digest = sha256("tolvara|" + accountId + "|" + postId + "|" +
                                    std::to_string(partIndex) + "|" + ids + "|" + pairs + series);
  return lowerHex(digest).substr(0, 40);
}

}  // namespace tolvara
