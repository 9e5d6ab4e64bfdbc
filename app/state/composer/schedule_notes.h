// What could keep a scheduled post from going out on time, as short sorted sentences: accounts
// switched off, sign-ins that end first, hand-offs that need a tap at night, and what this
// device or the network does with the post meanwhile. Pure: values in, values out.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/sign_in_policy.h"
#include "model/sign_in_status.h"
#include "publish/publish_service.h"
#include "resolver/variant_resolver.h"
#include "util/timestamp.h"

namespace tolvara {

enum class ScheduleNoteKind {
  signInEnded,
  signInRefused,
  signInEndsFirst,
  signInRenewsFirst,
  signInDeadlineFirst,
  turnedOff,
  nightTimeTap,
  farAwayOnDevice,
  beyondHold,
  heldByPlatform,
  deviceOn,
  handoff,
  automaticHandoff
};

// In sort order.
enum class ScheduleNoteTone { danger, warning, info };

enum class ScheduleDevice { ios, android, desktop, web };
inline constexpr ScheduleDevice kCurrentScheduleDevice = ScheduleDevice::desktop;

struct ScheduleNote {
  ScheduleNoteKind kind;
  ScheduleNoteTone tone;
  std::string text;
  int count = 0;  // the accounts the note speaks of
  bool operator==(const ScheduleNote&) const = default;
};

struct ScheduleNoteTarget {
  ConnectedAccount account;
  std::string label;
  Timestamp at{};
  ScheduleHoldPlan hold{};
  std::optional<SignInStatus> signIn{};
  SignInPolicy policy{};
  bool automatic = false;  // the browser extension posts this hand-off by itself
};

struct ScheduleNoteSources {
  std::vector<ConnectedAccount> accounts;
  std::function<bool(const ConnectedAccount&)> automaticApplies;
  bool delegateSchedules = true;
  Timestamp now{};
  std::shared_ptr<const AdapterRegistry> registry;
  std::map<std::string, SignInStatus> signIns;
  VariantResolver resolver{};
};

// How moments are worded and read in the user's time zone.
struct ScheduleNoteWording {
  std::function<std::string(Timestamp)> clock;  // "23:30", "11:30 PM"
  std::function<std::string(Timestamp)> date;   // "Dec 14, 2026"
  std::function<int(Timestamp)> hour;           // local hour, 0 to 23
};

[[nodiscard]] bool isNightTime(int hour);

[[nodiscard]] std::vector<ScheduleNoteTarget> scheduleNoteTargets(const Post& post,
                                                                  const ScheduleNoteSources& from);

[[nodiscard]] std::vector<ScheduleNote> scheduleNotes(
    const std::vector<ScheduleNoteTarget>& targets, const ScheduleNoteWording& wording,
    bool minimizeToTray, ScheduleDevice device, Timestamp now);

}  // namespace tolvara
