#include "state/composer/schedule_notes.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "adapters/platform_adapter.h"
#include "util/joined.h"

namespace tolvara {

namespace {

constexpr int kFarAwayDays = 30;

struct SignInEnd {
  Timestamp date{};
  bool approximate = false;
  bool atTheLatest = false;
  bool hardDeadline = false;
  bool renews = false;

  static std::optional<SignInEnd> of(const ScheduleNoteTarget& target) {
    const auto& status = target.signIn;
    const auto& deadline = target.policy.hardDeadline;
    if (deadline && (!status || !status->expiresAt || *deadline < *status->expiresAt))
      return SignInEnd{*deadline, false, target.policy.earlyRevocationPossible, true, false};
    if (!status || !status->expiresAt) return std::nullopt;
    return SignInEnd{*status->expiresAt, status->about, status->earlyRevocationPossible,
                     status->isHardDeadline, status->renewsItself};
  }

  std::string worded(const ScheduleNoteWording& wording) const {
    return (approximate ? "about " : "") + wording.date(date) +
           (atTheLatest ? " at the latest" : "");
  }

  ScheduleNote note(const std::string& label, const ScheduleNoteWording& wording) const {
    const std::string when = worded(wording);
    if (hardDeadline)
      return {ScheduleNoteKind::signInDeadlineFirst, ScheduleNoteTone::danger,
              label + " stops accepting this way of signing in on " + when +
                  ", before this post. Reconnect it first or this post fails there.",
              1};
    if (renews)
      return {ScheduleNoteKind::signInRenewsFirst, ScheduleNoteTone::warning,
              label + "'s sign-in renews when TOLVARA posts there. With no post before " + when +
                  ", it ends first and this post fails there.",
              1};
    return {ScheduleNoteKind::signInEndsFirst, ScheduleNoteTone::danger,
            label + "'s sign-in ends " + when +
                ", before this post. Reconnect it first or this post fails there.",
            1};
  }
};

std::string deviceSentence(ScheduleDevice device, bool minimizeToTray) {
  switch (device) {
    case ScheduleDevice::ios:
      return "at the scheduled time you get a notification with a Publish now button (iOS does "
             "not let apps post on a timer). Posts with photos or video open TOLVARA to finish.";
    case ScheduleDevice::android:
      return "goes out in the background, usually within a few minutes of its time. Android can "
             "delay it while the phone is idle.";
    case ScheduleDevice::desktop:
      return minimizeToTray ? "keep TOLVARA running (it stays in the tray when you close the "
                              "window) and it goes out on time."
                            : "keep TOLVARA running with its window open and it goes out on time.";
    case ScheduleDevice::web:
      return "scheduling works in the installed apps; the web preview only stores the time.";
  }
  return {};
}

// Labels under a key, keys in first-seen order.
struct KeyedLists {
  std::vector<std::pair<std::string, std::vector<std::string>>> entries;
  void add(const std::string& key, const std::string& label) {
    for (auto& [existing, labels] : entries)
      if (existing == key) {
        labels.push_back(label);
        return;
      }
    entries.push_back({key, {label}});
  }
};

}  // namespace

bool isNightTime(int hour) {
  return hour < 7 || hour >= 23;
}

std::vector<ScheduleNoteTarget> scheduleNoteTargets(const Post& post,
                                                    const ScheduleNoteSources& from) {
  std::map<std::string, ConnectedAccount> byId;
  for (const auto& account : from.accounts) byId.insert_or_assign(account.id, account);
  struct Kept {
    const PostTarget* target;
    ConnectedAccount account;
    std::shared_ptr<PlatformAdapter> adapter;
  };
  std::vector<Kept> kept;
  std::map<std::string, int> perNetwork;
  for (const auto& target : post.targets) {
    if (target.status == TargetStatus::published || target.status == TargetStatus::handedOff ||
        target.status == TargetStatus::skipped)
      continue;
    const auto account = byId.find(target.accountId);
    if (account == byId.end() || !from.registry) continue;
    auto adapter = from.registry->lookup(account->second.platformId);
    if (!adapter) continue;
    ++perNetwork[account->second.platformId];
    kept.push_back({&target, account->second, std::move(adapter)});
  }
  const auto resolve = [&from](const Post& p, const PostTarget& t, const PlatformDescriptor& d,
                               const ConnectedAccount& a, bool delegate) {
    return from.resolver.resolve(p, t, d, a, delegate);
  };
  std::vector<ScheduleNoteTarget> targets;
  for (const auto& [target, account, adapter] : kept) {
    const auto at =
        target->overrides.scheduledAt ? target->overrides.scheduledAt : post.scheduledAt;
    if (!at) continue;
    ScheduleNoteTarget note;
    note.account = account;
    const auto descriptor = from.registry->descriptor(account.platformId);
    note.label = descriptor && !descriptor->displayName.empty() ? descriptor->displayName
                                                                : account.platformId;
    if (perNetwork[account.platformId] > 1)
      note.label +=
          " (" +
          (account.handle && !account.handle->empty() ? *account.handle : account.displayName) +
          ")";
    note.at = *at;
    note.hold = from.delegateSchedules
                    ? holdPlanFor(post, *target, account, adapter, from.now, resolve)
                    : ScheduleHoldPlan{.refusal = ScheduleHoldRefusal::notOffered};
    if (const auto status = from.signIns.find(account.id); status != from.signIns.end())
      note.signIn = status->second;
    note.policy = adapter->signInPolicyFor(account);
    note.automatic = from.automaticApplies && from.automaticApplies(account);
    targets.push_back(std::move(note));
  }
  return targets;
}

std::vector<ScheduleNote> scheduleNotes(const std::vector<ScheduleNoteTarget>& targets,
                                        const ScheduleNoteWording& wording, bool minimizeToTray,
                                        ScheduleDevice device, Timestamp now) {
  const std::string sentence = deviceSentence(device, minimizeToTray);
  if (targets.empty()) {
    std::string capital = sentence;
    if (!capital.empty()) capital[0] = static_cast<char>(std::toupper(capital[0]));
    return {{ScheduleNoteKind::deviceOn, ScheduleNoteTone::info, capital, 0}};
  }
  std::vector<ScheduleNote> notes;
  std::vector<std::string> ended, refused, turnedOff, farAway, held, onDevice, handoffs,
      automaticHandoffs;
  KeyedLists night;
  KeyedLists timeRefused;
  const auto farAwayCheck = [&](const ScheduleNoteTarget& t) {
    if (t.at > now + std::chrono::hours(24 * kFarAwayDays)) farAway.push_back(t.label);
  };
  const auto nightCheck = [&](const ScheduleNoteTarget& t) {
    if (isNightTime(wording.hour(t.at))) night.add(wording.clock(t.at), t.label);
  };
  for (const auto& t : targets) {
    if (!t.account.enabled) {
      turnedOff.push_back(t.label);
      continue;
    }
    if (t.account.tier == PlatformTier::handoff) {
      if (t.automatic) {
        automaticHandoffs.push_back(t.label);
      } else {
        handoffs.push_back(t.label);
        nightCheck(t);
      }
      farAwayCheck(t);
      continue;
    }
    const auto end = SignInEnd::of(t);
    const bool hasEnded = end && !(now < end->date);
    if (hasEnded)
      ended.push_back(t.label);
    else if (t.signIn && t.signIn->lastAuthFailure)
      refused.push_back(t.label);
    if (!t.hold.refusal && !hasEnded) {
      held.push_back(t.label);
      continue;
    }
    if (end && !hasEnded && !(t.at < end->date)) notes.push_back(end->note(t.label, wording));
    if (t.hold.refusal == ScheduleHoldRefusal::timeRefused)
      timeRefused.add(t.hold.message.value_or(""), t.label);
    onDevice.push_back(t.label);
    farAwayCheck(t);
    if (device == ScheduleDevice::ios) nightCheck(t);
  }

  const auto count = [](const std::vector<std::string>& list) {
    return static_cast<int>(list.size());
  };
  const auto one = [](const std::vector<std::string>& list) { return list.size() == 1; };
  if (!ended.empty())
    notes.push_back({ScheduleNoteKind::signInEnded, ScheduleNoteTone::danger,
                     joinedWithAnd(ended) + " " + (one(ended) ? "needs" : "need") +
                         " reconnecting now, or this post fails there.",
                     count(ended)});
  if (!refused.empty())
    notes.push_back({ScheduleNoteKind::signInRefused, ScheduleNoteTone::warning,
                     joinedWithAnd(refused) +
                         " refused the sign-in the last time TOLVARA tried. Reconnect " +
                         (one(refused) ? "it" : "them") + " before this post.",
                     count(refused)});
  if (!turnedOff.empty())
    notes.push_back({ScheduleNoteKind::turnedOff, ScheduleNoteTone::warning,
                     joinedWithAnd(turnedOff) + " " + (one(turnedOff) ? "is" : "are") +
                         " turned off, so this post skips " + (one(turnedOff) ? "it" : "them") +
                         ".",
                     count(turnedOff)});
  for (const auto& [time, labels] : night.entries)
    notes.push_back({ScheduleNoteKind::nightTimeTap, ScheduleNoteTone::warning,
                     joinedWithAnd(labels) + ": this lands at " + time + " and needs you to click.",
                     count(labels)});
  if (!farAway.empty())
    notes.push_back({ScheduleNoteKind::farAwayOnDevice, ScheduleNoteTone::warning,
                     joinedWithAnd(farAway) + ": this is more than " +
                         std::to_string(kFarAwayDays) +
                         " days away and waits on this device. Keep TOLVARA installed and "
                         "signed in here until then.",
                     count(farAway)});
  for (const auto& [message, labels] : timeRefused.entries)
    notes.push_back({ScheduleNoteKind::beyondHold, ScheduleNoteTone::info, message, count(labels)});
  if (!held.empty())
    notes.push_back(
        {ScheduleNoteKind::heldByPlatform, ScheduleNoteTone::info,
         "TOLVARA hands this post to " + joinedWithAnd(held) + ", which " +
             (one(held) ? "publishes" : "publish") + " it even if this device is off. If " +
             (one(held) ? "it refuses" : "one refuses") + ", the post stays on this device.",
         count(held)});
  if (!onDevice.empty())
    notes.push_back({ScheduleNoteKind::deviceOn, ScheduleNoteTone::info,
                     joinedWithAnd(onDevice) + ": " + sentence, count(onDevice)});
  if (!handoffs.empty())
    notes.push_back({ScheduleNoteKind::handoff, ScheduleNoteTone::info,
                     joinedWithAnd(handoffs) + ": you get a reminder to click Post.",
                     count(handoffs)});
  if (!automaticHandoffs.empty())
    notes.push_back({ScheduleNoteKind::automaticHandoff, ScheduleNoteTone::info,
                     joinedWithAnd(automaticHandoffs) +
                         ": the TOLVARA browser extension posts this at its time. If it cannot, "
                         "it waits for you to click Post.",
                     count(automaticHandoffs)});

  std::stable_sort(notes.begin(), notes.end(), [](const ScheduleNote& a, const ScheduleNote& b) {
    if (a.tone != b.tone) return a.tone < b.tone;
    return a.count > b.count;
  });
  return notes;
}

}  // namespace tolvara
