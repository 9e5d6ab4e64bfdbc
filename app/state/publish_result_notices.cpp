#include "state/publish_result_notices.h"

#include <algorithm>

#include "http/safe_details.h"
#include "platform/app_storage.h"
#include "util/base64.h"
#include "util/joined.h"
#include "util/url.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::size_t kNoticeTextPoints = 90;
const char* const kRemovedAccount = "A removed account";

// The first line, at most 90 code points and an ellipsis.
std::string noticeShort(const std::string& text) {
  std::string line = trimSpace(text);
  if (const auto newline = line.find('\n'); newline != std::string::npos) {
    line = trimSpaceEnd(line.substr(0, newline));
  }
  if (codePointCount(line) <= kNoticeTextPoints) return line;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kNoticeTextPoints; ++i) decodeUtf8At(line, pos);
  return line.substr(0, pos) + "\u2026";
}

// Error texts may quote a server's answer: addresses, ports and signed links go before they
// are shown.
std::string noticeErrorText(const std::string& message) {
  return noticeShort(safeDetails(message));
}

std::string noticeJoinedNames(const std::vector<std::string>& names) {
  if (names.empty()) return "your networks";
  return joinedWithAnd(names);
}

ResultNotice noticeOf(std::string key, std::string title, std::string body, std::string payload,
                      ResultNoticeAction action = ResultNoticeAction::none) {
  ResultNotice notice;
  notice.key = std::move(key);
  notice.title = std::move(title);
  notice.body = std::move(body);
  notice.payload = std::move(payload);
  notice.sound = true;
  notice.action = action;
  return notice;
}

std::string noticeSummaryTitle(const Post& post, bool notifyOnPublish,
                               const std::vector<std::string>& handoffNames) {
  if (!notifyOnPublish) return "Time to post to " + noticeJoinedNames(handoffNames);
  std::int64_t posted = 0, settled = 0;
  bool held = false;
  for (const auto& t : post.targets) {
    if (t.status == TargetStatus::published || t.status == TargetStatus::handedOff) ++posted;
    if (t.status != TargetStatus::pending && t.status != TargetStatus::publishing) ++settled;
    if (t.status == TargetStatus::heldByPlatform) held = true;
  }
  if (posted == 0 && !handoffNames.empty()) {
    return "Time to post to " + noticeJoinedNames(handoffNames);
  }
  if (posted == 0) return held ? "Scheduled on its networks" : "Not posted";
  if (posted == settled) {
    return "Posted to " + std::to_string(posted) + (posted == 1 ? " network" : " networks");
  }
  return "Posted to " + std::to_string(posted) + " of " + std::to_string(settled);
}

Timestamp unseenStartOf1970() {
  return fromLocalCivil(1970, 1, 1, 0, 0, 0);
}

}  // namespace

std::vector<ResultNotice> publishResultNotices(const Post& post, bool discarded,
                                               const NoticeTimeFormatter& formatTime,
                                               const std::map<std::string, NoticeAccount>& accounts,
                                               bool notifyOnPublish,
                                               const std::set<std::string>& changedAccountIds) {
  const std::string& id = post.id;
  auto nameOf = [&](const std::string& accountId) {
    const auto found = accounts.find(accountId);
    return found == accounts.end() ? std::string(kRemovedAccount) : found->second.networkName;
  };
  std::vector<std::string> handoffNames;
  for (const auto& t : post.targets) {
    if (t.status == TargetStatus::awaitingHandoff) handoffNames.push_back(nameOf(t.accountId));
  }
  // A run the user cancelled is not announced; a target an earlier run cancelled says nothing
  // about this one.
  const bool cancelledNow = std::any_of(post.targets.begin(), post.targets.end(), [&](auto& t) {
    return t.status == TargetStatus::cancelled && changedAccountIds.contains(t.accountId);
  });
  if (handoffNames.empty() && cancelledNow) return {};
  if (notifyOnPublish && !post.targets.empty() &&
      std::all_of(post.targets.begin(), post.targets.end(),
                  [](const auto& t) { return t.status == TargetStatus::skipped; })) {
    return {noticeOf("result:" + id, "Not posted",
                     "The accounts for this post are switched off. It stays in Activity.",
                     "post:" + id)};
  }
  const std::string postPayload = discarded ? "" : "post:" + id;
  const std::string group = "tolvara.result." + id;

  std::vector<ResultNotice> notices;
  for (const auto& t : post.targets) {
    if (!changedAccountIds.contains(t.accountId)) continue;
    const std::string name = nameOf(t.accountId);
    const std::string resultKey = "result:" + id + ":" + t.accountId;
    const std::optional<PublishError> error = t.result ? t.result->error : std::nullopt;
    switch (t.status) {
      case TargetStatus::awaitingHandoff: {
        const std::string key = "handoff:" + id + ":" + t.accountId;
        notices.push_back(noticeOf(
            key, "Time to post to " + name,
            t.handoffNote ? noticeShort(*t.handoffNote) : "Click to finish in the app.", key));
        break;
      }
      case TargetStatus::published:
      case TargetStatus::handedOff: {
        if (!notifyOnPublish) break;
        const auto account = accounts.find(t.accountId);
        const std::string body =
            account != accounts.end() ? account->second.label.value_or("") : "";
        const std::optional<std::string> link = t.result ? t.result->remoteUrl : std::nullopt;
        if (link && isWebAddress(*link)) {
          notices.push_back(
              noticeOf(resultKey, "Posted to " + name, body,
                       "posted:" + (discarded ? "" : id) + ":" + base64UrlEncode(*link),
                       ResultNoticeAction::openLink));
        } else {
          notices.push_back(noticeOf(resultKey, "Posted to " + name, body, postPayload));
        }
        break;
      }
      case TargetStatus::failed: {
        if (!notifyOnPublish) break;
        const bool partly =
            t.result && !t.result->success &&
            (!t.result->allRemoteIds().empty() || (error && error->isPartialThread()));
        if (partly) {
          const auto k = static_cast<std::int64_t>(t.result->allRemoteIds().size());
          const auto n = 1 + static_cast<std::int64_t>(post.additionalParts.size());
          const std::string title =
              k > 0 && n > 1 && k < n
                  ? name + ": " + std::to_string(k) + " of " + std::to_string(n) + " parts posted"
                  : name + ": partly posted";
          notices.push_back(noticeOf(resultKey, title,
                                     t.isPartlyLive() && t.result->resumable
                                         ? "Retry posts the rest."
                                         : "Check it before posting again.",
                                     postPayload));
          break;
        }
        const std::string body = error ? noticeErrorText(error->message) : "";
        if (error && error->outcomeUnknown) {
          notices.push_back(
              noticeOf(resultKey, name + ": check before retrying", body, postPayload));
        } else {
          notices.push_back(noticeOf(resultKey, name + " failed", body,
                                     "retry:" + id + ":" + t.accountId, ResultNoticeAction::retry));
        }
        break;
      }
      case TargetStatus::heldByPlatform: {
        if (!notifyOnPublish) break;
        const std::optional<Timestamp> at = t.result ? t.result->scheduledFor : std::nullopt;
        const std::string title =
            at && formatTime ? name + " has it for " + formatTime(*at) : name + " has it scheduled";
        notices.push_back(noticeOf(resultKey, title, "", postPayload));
        break;
      }
      case TargetStatus::pending:
      case TargetStatus::publishing:
      case TargetStatus::skipped:
      case TargetStatus::cancelled:
        break;
    }
  }
  if (notices.empty()) return {};
  if (notices.size() == 1) {
    notices.front().threadIdentifier = id;
    return notices;
  }
  std::vector<std::string> titles;
  for (auto& notice : notices) {
    notice.group = group;
    notice.threadIdentifier = id;
    notice.sound = false;
    titles.push_back(notice.title);
  }
  ResultNotice summary =
      noticeOf("result:" + id, noticeSummaryTitle(post, notifyOnPublish, handoffNames),
               joined(titles, " \u00b7 "), postPayload);
  summary.group = group;
  summary.threadIdentifier = id;
  summary.summary = true;
  summary.lines = titles;
  notices.push_back(std::move(summary));
  return notices;
}

ResultNotice publishInterruptedNotice(const Post& post, const std::string& fallback) {
  std::optional<std::string> text;
  bool unknown = false;
  for (const auto& t : post.targets) {
    if (t.status != TargetStatus::failed || !t.result || !t.result->error) continue;
    if (t.result->error->outcomeUnknown) unknown = true;
    if (!text) text = t.result->error->message;
  }
  const std::string body =
      unknown ? "A network may have it. Check before you retry." : text.value_or(fallback);
  return noticeOf("result:" + post.id, "Posting stopped", noticeErrorText(body), "post:" + post.id);
}

bool notificationRetryAllowed(const std::optional<Post>& post, const std::string& accountId) {
  if (!post) return false;
  const auto target = post->targetFor(accountId);
  if (!target || target->status != TargetStatus::failed || target->isPartlyLive()) return false;
  return !(target->result && target->result->error && target->result->error->outcomeUnknown);
}

std::set<std::string> targetsChangedByRun(const std::optional<Post>& before, const Post& after) {
  std::set<std::string> changed;
  for (const auto& t : after.targets) {
    const auto old = before ? before->targetFor(t.accountId) : std::nullopt;
    if (!old || old->status != t.status) changed.insert(t.accountId);
  }
  return changed;
}

RunEndDelivery tappedRunDelivery(std::optional<AppLifecycleState> state, bool sheetOpen) {
  const bool front = appInFront(state);
  if (sheetOpen) return front ? RunEndDelivery::none : RunEndDelivery::notify;
  return front ? RunEndDelivery::notify : RunEndDelivery::notifyAndRemember;
}

// ---- UnseenResults ---------------------------------------------------------------------------

UnseenResults::UnseenResults(std::shared_ptr<AppStorage> storage, Logger log)
    : storage_(std::move(storage)), log_(std::move(log)) {}

UnseenResultsContent UnseenResults::read() const {
  std::lock_guard lock(mutex_);
  return readLocked();
}

UnseenResultsContent UnseenResults::readLocked() const {
  UnseenResultsContent content;
  try {
    const auto json = storage_->readJson(kFileName);
    if (!json) return content;
    if (const auto last = json->find("lastAt"); last != json->end() && last->is_string()) {
      content.lastAt = parseTimestamp(last->get<std::string>());
    }
    const auto entries = json->find("entries");
    if (entries == json->end() || !entries->is_array()) return content;
    for (const auto& item : *entries) {
      if (!item.is_object()) continue;
      UnseenResult entry;
      entry.postId =
          item.value("postId", Json()).is_string() ? item["postId"].get<std::string>() : "";
      entry.title = item.value("title", Json()).is_string() ? item["title"].get<std::string>() : "";
      std::optional<Timestamp> at;
      if (item.value("at", Json()).is_string()) at = parseTimestamp(item["at"].get<std::string>());
      entry.at = at.value_or(unseenStartOf1970());
      if (const auto lines = item.find("lines"); lines != item.end() && lines->is_array()) {
        for (const auto& line : *lines) {
          if (line.is_string()) entry.lines.push_back(line.get<std::string>());
        }
      }
      content.entries.push_back(std::move(entry));
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not read unseen-results.json: ") + error.what());
    return UnseenResultsContent{};
  }
  return content;
}

void UnseenResults::write(const UnseenResultsContent& content) const {
  Json json = Json::object();
  if (content.lastAt) json["lastAt"] = formatTimestamp(*content.lastAt);
  Json entries = Json::array();
  for (const auto& entry : content.entries) {
    entries.push_back(Json{{"postId", entry.postId},
                           {"at", formatTimestamp(entry.at)},
                           {"title", entry.title},
                           {"lines", entry.lines}});
  }
  json["entries"] = std::move(entries);
  try {
    storage_->writeJson(kFileName, json);
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not write unseen-results.json: ") + error.what());
  }
}

void UnseenResults::add(const UnseenResult& entry) {
  std::lock_guard lock(mutex_);
  UnseenResultsContent content = readLocked();
  std::erase_if(content.entries, [&](const auto& e) { return e.postId == entry.postId; });
  content.entries.push_back(entry);
  if (content.entries.size() > kMaxEntries) {
    content.entries.erase(content.entries.begin(),
                          content.entries.end() - static_cast<std::ptrdiff_t>(kMaxEntries));
  }
  content.lastAt = entry.at;
  write(content);
}

void UnseenResults::clearEntries() {
  std::lock_guard lock(mutex_);
  UnseenResultsContent content = readLocked();
  content.entries.clear();
  write(content);
}

void UnseenResults::deleteAll() {
  std::lock_guard lock(mutex_);
  write(UnseenResultsContent{});
}

}  // namespace tolvara
