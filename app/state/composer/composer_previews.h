// For every selected account, what it will receive of the post being written and what the user
// should know about it; how many targets are ready; and, with automatic targets on, why each
// candidate left out was left out.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "media/gif_video.h"
#include "media/text_card_style.h"
#include "model/connected_account.h"
#include "publish/target_preview.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"

namespace tolvara {

class ComposerNotifier;

struct ComposerReadiness {
  int ready = 0;
  int blocked = 0;  // at least one error
  int handoff = 0;
  // What the networks that can post will leave out of the post (a video a blog takes none of,
  // a poll), one sentence each, for the line where the user decides to post.
  std::vector<std::string> leftOut{};
  int leavingOut = 0;  // the networks those sentences are about
  bool operator==(const ComposerReadiness&) const = default;
};

// Variants resolved during one rebuild, shared by accounts that resolve alike.
class ComposerResolutionMemo;

// What this device can do with media, as far as it has answered; no answer counts as "cannot"
// and "not known".
struct ComposerDeviceAnswers {
  // Whether a custom card font (its JSON reference) is ready here; none until known.
  std::function<std::optional<bool>(const Json& font)> fontReady;
  // The frames and timings of a GIF; none until read, or when it is no readable GIF.
  std::function<std::optional<GifAnimation>(const MediaAttachment& gif)> gifAnimation;
  // Duration of a video in milliseconds, from the video probe; none until probed.
  std::function<std::optional<std::int64_t>(const MediaAttachment& video)> videoDurationMs;
  std::function<bool()> canMakeVideos;  // GIFs as MP4
  std::function<bool()> videoCaptionsSupported;
  std::function<bool()> canShrinkVideos;
  // Sound formats this device can write; empty until read.
  std::function<std::vector<std::string>()> audioFormats;
};

// The card decisions shared by every target of one rebuild.
struct ComposerCardPlan {
  bool cards = false;  // the setting `textCards`
  bool everyNetwork = false;
  bool backgroundSet = false;
  std::optional<std::string> backgroundPhotoId{};  // when the photo is among the media
  std::optional<Json> customFont{};
  bool fontMissing = false;
  std::optional<Json> design{};
  TextCardShape shape = TextCardShape::automatic;
  bool postMakesCard = false;  // some target, YouTube community posts aside, gets a card
  bool emphasis = false;       // some card draws the emphasis of its words
  bool operator==(const ComposerCardPlan&) const = default;
};

// Each account's network description, kept from one rebuild to the next: building one copies
// the network's whole set of rules and options, and an edit changes none of them. Brought up to
// date on one thread before a rebuild's workers read it.
class ComposerDescriptors {
 public:
  // Descriptions for every selected account not yet known. What is kept is dropped when the
  // registry changed or after a minute, since a description may follow the clock (a network's
  // limits that lift after a while).
  void update(const ComposerState& state, const std::vector<ConnectedAccount>& accounts,
              const std::shared_ptr<const AdapterRegistry>& registry, Timestamp now);
  void clear();
  // Null when the account's description is not kept.
  [[nodiscard]] std::shared_ptr<const PlatformDescriptor> find(const std::string& accountId) const;

 private:
  std::weak_ptr<const AdapterRegistry> registry_;
  Timestamp since_{};
  std::map<std::string, std::shared_ptr<const PlatformDescriptor>> byAccount_;
};

// What previews read besides the post being written.
struct ComposerPreviewContext {
  const std::vector<ConnectedAccount>* accounts = nullptr;
  const AppSettings* settings = nullptr;
  const AdapterRegistry* registry = nullptr;
  bool demo = false;
  bool mediaHostConfigured = false;
  Timestamp now{};
  ComposerResolutionMemo* memo = nullptr;         // optional
  const ComposerDeviceAnswers* device = nullptr;  // optional
  const ComposerCardPlan* cards = nullptr;        // optional: worked out from the state when absent
  const ComposerDescriptors* descriptors = nullptr;  // optional: asked of the adapter when absent
};

// The card decisions of a rebuild (the every-network choice, background, fonts, design, and
// whether any target gets a card, for which selected accounts are resolved through the memo).
// `known` answers, where it can, whether an account gets a card without resolving it again;
// `found` collects what was worked out.
[[nodiscard]] ComposerCardPlan composerCardPlan(
    const ComposerState& state, const Post& previewPost, const ComposerPreviewContext& context,
    const std::function<std::optional<bool>(const std::string& accountId)>& known = {},
    std::map<std::string, bool>* found = nullptr);

// The post the previews resolve: the composer's post, marked when the plan's cards draw
// emphasis.
[[nodiscard]] Post composerPreviewPost(const Post& post, const ComposerCardPlan& plan);

// One account's preview, or none when the account is not selected or its network is unknown.
[[nodiscard]] std::optional<TargetPreview> composerPreviewFor(
    const ComposerState& state, const Post& previewPost, const ConnectedAccount& account,
    const ComposerPreviewContext& context);
// Every selected account's preview, in account-list order.
[[nodiscard]] std::vector<TargetPreview> composerPreviews(const ComposerState& state,
                                                          const ComposerPreviewContext& context);
// Disabled accounts do not count.
[[nodiscard]] ComposerReadiness composerReadiness(const std::vector<TargetPreview>& previews);
// Empty while automatic targets are off.
[[nodiscard]] std::map<std::string, std::string> automaticSkipReasons(
    const ComposerState& state, const std::vector<ConnectedAccount>& accounts,
    const AdapterRegistry& registry, const AppSettings& settings);

// Keeps the previews of the composer current: one rebuild per burst of edits, and only the
// accounts an edit can change are resolved again. While the user types, the previews follow the
// words once typing pauses (and now and then during a long run of keys), not at every key: all
// of them are the words as they were a moment ago, and the same as what is sent once typing
// stops.
class ComposerPreviews : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    std::function<const std::vector<ConnectedAccount>&()> accounts;
    std::function<const AppSettings&()> settings;
    std::function<std::shared_ptr<const AdapterRegistry>()> registry;
    std::function<bool()> demo;
    std::function<bool()> mediaHostConfigured;
    Clock clock = systemClock;
    ComposerDeviceAnswers device{};
  };

  ComposerPreviews(ComposerNotifier& composer, Inputs inputs, QObject* parent = nullptr);

  // Rebuilt first when something changed since the last read.
  [[nodiscard]] const std::vector<TargetPreview>& previews();
  [[nodiscard]] ComposerReadiness readiness();
  [[nodiscard]] const std::map<std::string, std::string>& skipReasons();
  // False from an edit until the queued rebuild (or a read) has caught up with it.
  [[nodiscard]] bool current() const { return !dirty_; }

  // Accounts, settings or the registry changed: every preview is built again.
  void inputsChanged();

  // Runs `edit`, a keystroke the user typed into one of the composer's text fields: the rebuild
  // it asks for waits until no key came for `kTypingPauseMs`, and at the latest
  // `kTypingFollowMs` after the first key it waits for. Any other change, and any read of the
  // previews, rebuilds at once, so nothing reads words older than the post being written.
  void typed(const std::function<void()>& edit);
  // Whether the user typed within the pause: work that can wait for the pause waits.
  [[nodiscard]] bool typing() const;
  // Milliseconds until no key will have come for `quietMs`; 0 once none came for that long.
  [[nodiscard]] int untilQuietFor(int quietMs) const;
  // Longer than the gap between the keys of someone typing slowly (3 keys a second): their
  // previews follow every second as a fast typist's do, not at every key.
  static constexpr int kTypingPauseMs = 400;
  static constexpr int kTypingFollowMs = 1000;

 Q_SIGNALS:
  void changed();

 private:
  void markDirty();
  // Rebuilds when something changed, and tells the listeners of a rebuild they have not heard of.
  void settle();
  void rebuild();
  // The previews of the selected accounts into `previews_`: those of `previous` (the last
  // rebuild's, by account) taken as they are when `reuse` allows and their account's version is
  // unchanged, the others built over the account's one there.
  void rebuildPreviews(const ComposerState& state, const Post& post,
                       const ComposerPreviewContext& context, bool reuse,
                       const std::map<std::string, TargetPreview*>& previous);

  ComposerNotifier& composer_;
  Inputs inputs_;
  bool dirty_ = true;
  bool rebuildQueued_ = false;
  bool unsignalled_ = false;  // rebuilt since the last `changed`
  bool everything_ = true;
  bool keystroke_ = false;  // the change under way was typed
  QTimer typingTimer_;
  QElapsedTimer heldSince_;      // the first key whose rebuild waits; invalid when none waits
  QElapsedTimer lastKeystroke_;  // invalid before any
  std::shared_ptr<const ComposerState> builtFrom_;
  std::optional<ComposerCardPlan> builtPlan_;
  std::map<std::string, bool> cardAccounts_;  // per account: whether it gets a card
  ComposerDescriptors descriptors_;
  std::vector<TargetPreview> previews_;
  // Per account, the kept network description its preview holds a copy of.
  std::map<std::string, std::shared_ptr<const PlatformDescriptor>> shownDescriptors_;
  std::map<std::string, std::string> skipReasons_;
};

// Joins the threads that resolve previews. Idle, they end on their own half a minute after their
// last rebuild, whenever that falls; called once the window has closed, so that none is still
// ending while the process tears down (or while the leak checker stops every thread at exit).
void finishComposerPreviews();

}  // namespace tolvara
