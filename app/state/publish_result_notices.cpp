#include "state/publish_result_notices.h"

#include <algorithm>
#include <mutex>

#include "platform/app_storage.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

bool noticeBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' ||
         c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Every add rewrites the whole file: one writer at a time.
std::mutex& unseenResultsMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string shortNoticeText(const std::string& text) {
  std::u32string points = toUtf32(toUtf16(text));
  auto first = std::find_if_not(points.begin(), points.end(), noticeBlank);
  auto last = std::find_if_not(points.rbegin(), points.rend(), noticeBlank).base();
  std::u32string trimmed = first < last ? std::u32string(first, last) : std::u32string();
  if (const auto newline = trimmed.find(U'\n'); newline != std::u32string::npos) {
    trimmed.resize(newline);
  }
  std::u16string out;
  const bool cut = trimmed.size() > 90;
  if (cut) trimmed.resize(90);
  for (char32_t c : trimmed) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return toUtf8(out) + (cut ? "…" : "");
}

namespace {

std::string noticeJoinedNames(const std::vector<std::string>& names) {
  if (names.empty()) return "your networks";
  std::string joined = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) {
    joined += i + 1 == names.size() ? " and " : ", ";
    joined += names[i];
  }
  return joined;
}

std::string noticeBase64Url(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

bool noticeWebLink(const std::optional<std::string>& url) {
  if (!url) return false;
  const std::string& u = *url;
  auto starts = [&](std::string_view prefix) {
    return u.size() > prefix.size() && u.compare(0, prefix.size(), prefix) == 0;
  };
  return starts("https://") || starts("http://");
}

}  // namespace

std::vector<ResultNotice> publishResultNotices(
    const Post& post, bool discarded, const std::function<std::string(Timestamp)>& heldTime,
    const std::map<std::string, NoticeAccountName>& accounts, bool notifyOnPublish,
    const std::set<std::string>& changedAccountIds) {
  using S = TargetStatus;
  std::vector<std::string> waiting;  // hand-off networks, in order
  auto nameOf = [&](const std::string& accountId) {
    const auto found = accounts.find(accountId);
    return found == accounts.end() ? std::string("A removed account") : found->second.network;
  };
  bool anyCancelled = false;
  for (const auto& target : post.targets) {
    if (target.status == S::awaitingHandoff) waiting.push_back(nameOf(target.accountId));
    // Only a cancellation of this run silences it; an old one must not hide new failures.
    if (target.status == S::cancelled && changedAccountIds.contains(target.accountId)) {
      anyCancelled = true;
    }
  }
  if (waiting.empty() && anyCancelled) return {};
  const bool allSkipped =
      !post.targets.empty() && std::all_of(post.targets.begin(), post.targets.end(),
                                           [](const auto& t) { return t.status == S::skipped; });
  if (notifyOnPublish && allSkipped) {
    ResultNotice notice;
    notice.key = "result:" + post.id;
    notice.title = "Not posted";
    notice.body = "The accounts for this post are switched off. It stays in Activity.";
    notice.payload = "post:" + post.id;
    return {notice};
  }
  const std::string postPayload = discarded ? "" : "post:" + post.id;
  const std::string group = "tolvara.result." + post.id;
  std::vector<ResultNotice> notices;
  for (const auto& target : post.targets) {
    if (!changedAccountIds.contains(target.accountId)) continue;
    const std::string name = nameOf(target.accountId);
    const std::string& accountId = target.accountId;
    ResultNotice notice;
    notice.key = "result:" + post.id + ":" + accountId;
    notice.payload = postPayload;
    if (target.status == S::awaitingHandoff) {
      notice.key = notice.payload = "handoff:" + post.id + ":" + accountId;
      notice.title = "Time to post to " + name;
      notice.body =
          target.handoffNote ? shortNoticeText(*target.handoffNote) : "Tap to finish in the app.";
      notices.push_back(notice);
      continue;
    }
    if (!notifyOnPublish) continue;
    const auto& result = target.result;
    if (target.status == S::published || target.status == S::handedOff) {
      notice.title = "Posted to " + name;
      const auto found = accounts.find(accountId);
      notice.body = found != accounts.end() ? found->second.label.value_or("") : "";
      if (result && noticeWebLink(result->remoteUrl)) {
        notice.payload =
            "posted:" + (discarded ? "" : post.id) + ":" + noticeBase64Url(*result->remoteUrl);
        notice.action = ResultNoticeAction::openLink;
      }
    } else if (target.status == S::failed) {
      const bool partly =
          result && !result->success &&
          (!result->allRemoteIds().empty() || (result->error && result->error->isPartialThread()));
      if (partly) {
        const std::size_t k = result->allRemoteIds().size();
        const std::size_t n = 1 + post.additionalParts.size();
        notice.title = k > 0 && n > 1 && k < n ? name + ": " + std::to_string(k) + " of " +
                                                     std::to_string(n) + " parts posted"
                                               : name + ": partly posted";
        notice.body = target.isPartlyLive() && result->resumable ? "Retry posts the rest."
                                                                 : "Check it before posting again.";
      } else {
        const bool unknown = result && result->error && result->error->outcomeUnknown;
        if (unknown) {
          notice.title = name + ": check before retrying";
        } else {
          notice.title = name + " failed";
          notice.payload = "retry:" + post.id + ":" + accountId;
          notice.action = ResultNoticeAction::retry;
        }
        notice.body = result && result->error ? shortNoticeText(result->error->message) : "";
      }
    } else if (target.status == S::heldByPlatform) {
      notice.title = result && result->scheduledFor
                         ? name + " has it for " + heldTime(*result->scheduledFor)
                         : name + " has it scheduled";
    } else {
      continue;
    }
    notices.push_back(notice);
  }
  if (notices.empty()) return {};
  if (notices.size() == 1) {
    notices.front().threadIdentifier = post.id;
    return notices;
  }
  std::vector<std::string> titles;
  for (auto& notice : notices) {
    notice.group = group;
    notice.threadIdentifier = post.id;
    notice.sound = false;
    titles.push_back(notice.title);
  }
  std::string summaryTitle;
  std::size_t posted = 0;
  std::size_t settled = 0;
  bool held = false;
  for (const auto& target : post.targets) {
    if (target.status == S::published || target.status == S::handedOff) ++posted;
    if (target.status != S::pending && target.status != S::publishing) ++settled;
    if (target.status == S::heldByPlatform) held = true;
  }
  if (!notifyOnPublish || (posted == 0 && !waiting.empty())) {
    summaryTitle = "Time to post to " + noticeJoinedNames(waiting);
  } else if (posted == 0) {
    summaryTitle = held ? "Scheduled on its networks" : "Not posted";
  } else if (posted == settled) {
    summaryTitle = "Posted to " + std::to_string(posted) + (posted == 1 ? " network" : " networks");
  } else {
    summaryTitle = "Posted to " + std::to_string(posted) + " of " + std::to_string(settled);
  }
  ResultNotice summary;
  summary.key = "result:" + post.id;
  summary.title = summaryTitle;
  for (std::size_t i = 0; i < titles.size(); ++i) summary.body += (i ? " · " : "") + titles[i];
  summary.payload = postPayload;
  summary.group = group;
  summary.threadIdentifier = post.id;
  summary.summary = true;
  summary.lines = titles;
  notices.push_back(summary);
  return notices;
}

ResultNotice publishInterruptedNotice(const Post& post, const std::string& fallback) {
  std::optional<std::string> text;
  bool unknown = false;
  for (const auto& target : post.targets) {
    if (target.status != TargetStatus::failed || !target.result || !target.result->error) continue;
    if (target.result->error->outcomeUnknown) unknown = true;
    if (!text && !target.result->error->message.empty()) text = target.result->error->message;
  }
  ResultNotice notice;
  notice.key = "result:" + post.id;
  notice.title = "Posting stopped";
  notice.body = shortNoticeText(unknown ? "A network may have it. Check before you retry."
                                        : text.value_or(fallback));
  notice.payload = "post:" + post.id;
  return notice;
}

std::set<std::string> targetsChangedByRun(const Post& before, const Post& after) {
  std::set<std::string> changed;
  for (const auto& target : after.targets) {
    const auto old = before.targetFor(target.accountId);
    if (!old || old->status != target.status) changed.insert(target.accountId);
  }
  return changed;
}

UnseenResults::UnseenResults(std::shared_ptr<AppStorage> storage, Logger log)
    : storage_(std::move(storage)), log_(std::move(log)) {}

UnseenResults::Content UnseenResults::read() const {
  Content content;
  try {
    const auto json = storage_->readJson(kFile);
    if (!json) return content;
    if (const auto at = json->find("lastAt"); at != json->end() && at->is_string()) {
      content.lastAt = parseTimestamp(at->get<std::string>());
    }
    const auto entries = json->find("entries");
    if (entries == json->end() || !entries->is_array()) return content;
    for (const auto& item : *entries) {
      if (!item.is_object()) continue;
      UnseenResult entry;
      if (const auto id = item.find("postId"); id != item.end() && id->is_string()) {
        entry.postId = id->get<std::string>();
      }
      if (const auto title = item.find("title"); title != item.end() && title->is_string()) {
        entry.title = title->get<std::string>();
      }
      std::optional<Timestamp> at;
      if (const auto member = item.find("at"); member != item.end() && member->is_string()) {
        at = parseTimestamp(member->get<std::string>());
      }
      entry.at = at ? *at : fromLocalCivil(1970, 1, 1, 0, 0, 0);
      if (const auto lines = item.find("lines"); lines != item.end() && lines->is_array()) {
        for (const auto& line : *lines) {
          if (line.is_string()) entry.lines.push_back(line.get<std::string>());
        }
      }
      content.entries.push_back(std::move(entry));
    }
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not read unseen-results.json: ") + error.what());
    return {};
  }
  return content;
}

void UnseenResults::write(const Content& content) {
  try {
    Json json = Json::object();
    if (content.lastAt) json["lastAt"] = formatTimestamp(*content.lastAt);
    Json entries = Json::array();
    for (const auto& entry : content.entries) {
      Json item = Json::object();
      item["postId"] = entry.postId;
      item["at"] = formatTimestamp(entry.at);
      item["title"] = entry.title;
      item["lines"] = entry.lines;
      entries.push_back(std::move(item));
    }
    json["entries"] = std::move(entries);
    storage_->writeJson(kFile, json);
  } catch (const std::exception& error) {
    log_.warn(std::string("Could not write unseen-results.json: ") + error.what());
  }
}

void UnseenResults::add(const UnseenResult& entry) {
  std::lock_guard lock(unseenResultsMutex());
  Content content = read();
  std::erase_if(content.entries, [&](const UnseenResult& e) { return e.postId == entry.postId; });
  content.entries.push_back(entry);
  if (content.entries.size() > kLimit) {
    content.entries.erase(content.entries.begin(),
                          content.entries.end() - static_cast<std::ptrdiff_t>(kLimit));
  }
  content.lastAt = entry.at;
  write(content);
}

void UnseenResults::clearEntries() {
  std::lock_guard lock(unseenResultsMutex());
  Content content = read();
  content.entries.clear();
  write(content);
}

void UnseenResults::deleteAll() {
  std::lock_guard lock(unseenResultsMutex());
  write({});
}

}  // namespace tolvara
