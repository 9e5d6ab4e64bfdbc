#include "state/composer/composer_notifier.h"

#include <algorithm>
#include <set>
#include <utility>

#include "state/composer/artwork_targets.h"
#include "state/composer/automatic_targets.h"
#include "state/composer/story_placements.h"
#include "state/composer/typed_text.h"
#include "state/looks_from_settings.h"
#include "state/renditions/captioned_photos.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/text_cards.h"

namespace tolvara {

namespace {

// The ids of the accounts a notifier saw last, kept beside it: what changed since tells which
// accounts were just connected.
class SeenAccounts : public QObject {
 public:
  explicit SeenAccounts(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("composer-seen-accounts"));
  }
  std::set<std::string> ids;
};

std::set<std::string>& seenAccounts(QObject& notifier) {
  // Only this file makes children of that name.
  QObject* found = notifier.findChild<QObject*>(QStringLiteral("composer-seen-accounts"),
                                                Qt::FindDirectChildrenOnly);
  auto* seen = found ? static_cast<SeenAccounts*>(found) : new SeenAccounts(&notifier);
  return seen->ids;
}

std::set<std::string> accountIds(const std::vector<ConnectedAccount>& accounts) {
  std::set<std::string> ids;
  for (const auto& account : accounts) ids.insert(account.id);
  return ids;
}

bool composerContains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool composerStillEditable(PostStatus status) {
  return status == PostStatus::draft || status == PostStatus::scheduled ||
         status == PostStatus::publishing;
}

// The card, caption and design choices a stored post was saved with, read back from its
// renditions and options (so from the post as stored, before they are taken out).
void withChoicesOf(ComposerState& next, const Post& stored,
                   const std::vector<ConnectedAccount>& accounts) {
  const TextCardChoiceKey platformOf =
      [&accounts](const std::string& accountId) -> std::optional<std::string> {
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const auto& a) { return a.id == accountId; });
    if (account == accounts.end()) return std::nullopt;
    return account->platformId;
  };
  next.textCardTheme = textCardThemeOfPost(stored);
  next.textCardFont = textCardFontOfPost(stored);
  next.textCardBranded = textCardBrandingOfPost(stored, platformOf);
  const CaptionChoices captions = captionChoicesOfPost(stored, platformOf);
  next.captionOnPhoto = ChoiceMap(captions.begin(), captions.end());
  next.textCardAlignment = textCardAlignmentOfPost(stored);
  next.textCardHandle = textCardHandleOfPost(stored, platformOf);
  next.captionStyle = captionStyleOfPost(stored);
  next.textCardBackground = textCardBackgroundOfPost(stored);
  next.textCardEveryNetwork = textCardEveryNetworkOfPost(stored);
  next.textCardWithText = textCardWithTextOfPost(stored, platformOf);
  next.textCardCustomFont = textCardCustomFontOfPost(stored);
  next.textCardDesign = textCardDesignOfPost(stored);
  next.audioCardDesign = audioCardDesignOfPost(stored);
  next.textCardStyle = textCardStyleOfPost(stored).value_or(TextCardStyle{});
}

}  // namespace

ComposerNotifier::ComposerNotifier(ComposerInputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {
  state_ = std::make_shared<const ComposerState>(fresh());
  hadAccounts_ = !inputs_.accounts().empty();
  seenAccounts(*this) = accountIds(inputs_.accounts());
  followedCardStyle_ = newTextCardStyle(inputs_.settings());
  followedCardTheme_ = inputs_.settings().textCardTheme;
}

void ComposerNotifier::set(ComposerState next) {
  // Every way text comes in (typing, pasting, a stored post, the draft file, an import) ends
  // here.
  next = withoutControlCharacters(std::move(next));
  assign(std::make_shared<const ComposerState>(followingPost(std::move(next))));
}

void ComposerNotifier::assign(std::shared_ptr<const ComposerState> next) {
  state_ = std::move(next);
  Q_EMIT changed();
}

std::vector<std::string> ComposerNotifier::defaultTargets(
    const std::vector<ConnectedAccount>& accounts) const {
  const auto registry = inputs_.registry();
  if (!registry) return {};
  return defaultPostTargets(accounts, *registry, inputs_.settings());
}

std::map<std::string, PostOverrides> ComposerNotifier::rememberedPlacements(
    const std::map<std::string, PostOverrides>& overrides, const std::vector<std::string>& ids,
    const std::vector<ConnectedAccount>* accounts) const {
  const auto registry = inputs_.registry();
  if (!registry) return overrides;
  return withRememberedPlacements(overrides, ids, accounts ? *accounts : inputs_.accounts(),
                                  *registry, inputs_.settings());
}

ComposerState ComposerNotifier::fresh() const {
  const auto& accounts = inputs_.accounts();
  const auto& settings = inputs_.settings();
  ComposerState state;
  state.visibility = settings.defaultVisibility;
  state.selected = defaultTargets(accounts);
  state.overrides = rememberedPlacements({}, state.selected, &accounts);
  state.textCardStyle = newTextCardStyle(settings);
  return state;
}

TextCardStyle ComposerNotifier::readableOn(const TextCardStyle& style, TextCardTheme theme) {
  const std::uint32_t background = style.backgroundColorOr(textCardThemeBackground(theme));
  TextCardStyle::Changes changes;
  if (style.textColor && textCardContrast(*style.textColor, background) < 3.0) {
    changes.clearTextColor = true;
  }
  if (style.handleColor && textCardContrast(*style.handleColor, background) < 3.0) {
    changes.clearHandleColor = true;
  }
  if (!changes.clearTextColor && !changes.clearHandleColor) return style;
  return style.copyWith(changes);
}

ComposerState ComposerNotifier::followingPost(ComposerState next) const {
  if (!next.automaticTargets) return next;
  const auto registry = inputs_.registry();
  if (!registry) return next;
  const auto& settings = inputs_.settings();
  std::vector<std::string> selected = next.selected;
  std::map<std::string, TargetChoice> choices = next.targetChoices;
  std::vector<std::string> added;
  bool changedAny = false;
  for (const auto& candidate :
       automaticTargetCandidates(inputs_.accounts(), *registry, next.artwork.has_value())) {
    const auto found = choices.find(candidate.id);
    const std::optional<TargetChoice> choice =
        found == choices.end() ? std::nullopt : std::optional<TargetChoice>(found->second);
    if (choice && *choice != TargetChoice::automatic) continue;  // the user decided
    if (!next.skipReasonFor(candidate, *registry, settings)) {
      if (!composerContains(selected, candidate.id)) {
        selected.push_back(candidate.id);
        added.push_back(candidate.id);
        choices[candidate.id] = TargetChoice::automatic;
        changedAny = true;
      }
    } else if (choice) {
      std::erase(selected, candidate.id);
      choices.erase(candidate.id);
      changedAny = true;
    }
  }
  if (!changedAny) return next;
  next.selected = std::move(selected);
  next.targetChoices = std::move(choices);
  if (!added.empty()) next.overrides = rememberedPlacements(next.overrides, added);
  return next;
}

void ComposerNotifier::forgetPostThatWentOut(const std::vector<Post>& posts) {
  if (!state().editingPostId) return;
  for (const auto& post : posts) {
    if (post.id == *state().editingPostId) {
      if (composerStillEditable(post.status)) {
        seenEditable_ = post.id;
        return;
      }
      break;
    }
  }
  // Its stored post is gone or published; keep the words, but as a fresh post.
  const bool wentOutWhileEdited = seenEditable_ == state().editingPostId;
  keepAsNewPost();
  if (wentOutWhileEdited) Q_EMIT editedPostWentOut();
}

void ComposerNotifier::keepAsNewPost() {
  seenEditable_.reset();
  if (!state().editingPostId) return;
  set(state().copyWith({.clearEditingPostId = true}));
}

void ComposerNotifier::accountsChanged() {
  const auto& accounts = inputs_.accounts();
  const bool had = hadAccounts_;
  hadAccounts_ = !accounts.empty();
  const std::set<std::string> before = std::exchange(seenAccounts(*this), accountIds(accounts));
  if (accounts.empty() || !state().isEmpty() || state().editingPostId) return;
  if (had && !state().selected.empty()) {
    // An account connected while nothing is written joins the new post when it is one that new
    // posts include; accounts set up one after the other all end up in it.
    std::vector<std::string> added;
    for (const auto& id : defaultTargets(accounts))
      if (!before.count(id) && !composerContains(state().selected, id)) added.push_back(id);
    if (added.empty()) return;
    auto ids = state().selected;
    ids.insert(ids.end(), added.begin(), added.end());
    auto overrides = rememberedPlacements(state().overrides, added, &accounts);
    set(state().copyWith({.selected = std::move(ids), .overrides = std::move(overrides)}));
    return;
  }
  if (had) return;
  auto ids = defaultTargets(accounts);
  auto overrides = rememberedPlacements(state().overrides, ids, &accounts);
  set(state().copyWith({.selected = std::move(ids), .overrides = std::move(overrides)}));
}

void ComposerNotifier::settingsChanged() {
  const auto& settings = inputs_.settings();
  const TextCardStyle style = newTextCardStyle(settings);
  if (style != followedCardStyle_) {
    followedCardStyle_ = style;
    if (state().isEmpty() && !state().editingPostId) {
      const auto next =
          state().textCardStyle.copyWith({.shape = style.shape, .layout = style.layout});
      if (next != state().textCardStyle) set(state().copyWith({.textCardStyle = next}));
    }
  }
  if (settings.textCardTheme != followedCardTheme_) {
    followedCardTheme_ = settings.textCardTheme;
    if (!state().textCardTheme && !state().textCardBackground) {
      const auto next = readableOn(state().textCardStyle, settings.textCardTheme);
      if (next != state().textCardStyle) set(state().copyWith({.textCardStyle = next}));
    }
  }
}

void ComposerNotifier::postsChanged() {
  if (const auto* posts = inputs_.posts()) forgetPostThatWentOut(*posts);
}

void ComposerNotifier::reset() {
  const ComposerState& current = state();
  ComposerState next = fresh();
  next.selected = current.selected;
  next.automaticTargets = current.automaticTargets;
  next.targetChoices = current.targetChoices;
  next.overrides = rememberedPlacements({}, next.selected);
  if (current.artwork) next.artwork = newArtworkDetails(inputs_.settings());
  next.revision = current.revision + 1;
  set(std::move(next));
}

ComposerState ComposerNotifier::loaded(const Post& stored) const {
  // The composer holds no renditions: targets point at the user's own media again.
  const Post post = inputs_.withoutRenditions ? inputs_.withoutRenditions(stored) : stored;
  const auto& settings = inputs_.settings();
  const auto& accounts = inputs_.accounts();
  ComposerState next;
  next.editingPostId = post.id;
  next.text = post.text;
  next.title = post.title;
  next.link = post.link;
  // Renditions made by earlier saves are not the user's media; a save makes them again.
  for (const auto& m : post.media) {
    if (!m.generated) next.media.push_back(m);
  }
  next.contentWarning = post.contentWarning;
  next.sensitive = post.sensitive;
  next.visibility = post.visibility;
  next.tags = post.tags;
  next.scheduledAt = post.scheduledAt;
  next.poll = post.poll;
  next.additionalParts = post.additionalParts;
  next.artwork = post.artwork;
  next.audioQuality = post.audioQuality;
  next.mediaParts = post.mediaParts;
  next.audioDetails = post.audioDetails;
  next.paragraphMedia = post.paragraphMedia;
  next.article = post.article;
  next.blockStyles = post.blockStyles;
  for (const auto& target : post.targets) {
    if (!composerContains(next.selected, target.accountId))
      next.selected.push_back(target.accountId);
    if (target.overrides.text) next.differentiate = true;
    // The card and design choices live in the composer's own fields; a save writes them again.
    PostOverrides o = withoutTextCardChoices(target.overrides);
    const auto account = std::find_if(accounts.begin(), accounts.end(),
                                      [&](const auto& a) { return a.id == target.accountId; });
    if (account != accounts.end() && account->platformId == "discord" && o.extra.is_object()) {
      // A value equal to the setting follows the setting again.
      const auto found = o.extra.find("mentionEveryone");
      if (found != o.extra.end() && found->is_boolean() &&
          found->get<bool>() == settings.discordMentionEveryone) {
        o.extra.erase("mentionEveryone");
      }
    }
    if (!o.isEmpty()) next.overrides[target.accountId] = std::move(o);
  }
  withChoicesOf(next, stored, accounts);
  next.revision = state().revision + 1;
  return next;
}

void ComposerNotifier::load(const Post& post) {
  set(loaded(post));
}

void ComposerNotifier::duplicate(const Post& post) {
  load(post);
  ComposerState next = state().copyWith({.clearEditingPostId = true, .clearSchedule = true});
  std::map<std::string, PostOverrides> overrides;
  for (auto [id, o] : next.overrides) {
    o.scheduledAt.reset();
    if (!o.isEmpty()) overrides.emplace(id, std::move(o));
  }
  next.overrides = std::move(overrides);
  next.revision += 1;
  next.automaticTargets = false;
  next.targetChoices.clear();
  next.articleMemory = {};
  next.textCardDesignBeforeEdits.reset();
  set(std::move(next));
}

void ComposerNotifier::restore(const ComposerState& restored) {
  ComposerState next = restored;
  next.revision = state().revision + 1;
  set(std::move(next));
  if (const auto* posts = inputs_.posts()) forgetPostThatWentOut(*posts);
}

void ComposerNotifier::prefill(const std::string& text) {
  set(state().copyWith({.text = text, .revision = state().revision + 1}));
}

void ComposerNotifier::clearPost() {
  const ComposerState& current = state();
  ComposerState next;
  next.editingPostId = current.editingPostId;
  next.selected = current.selected;
  next.automaticTargets = current.automaticTargets;
  next.targetChoices = current.targetChoices;
  next.scheduledAt = current.scheduledAt;
  next.artwork = current.artwork;
  next.visibility = inputs_.settings().defaultVisibility;
  if (current.article) next.article = ArticleDocument::empty();
  next.revision = current.revision + 1;
  for (const auto& [id, o] : current.overrides) {
    if (!o.scheduledAt && !hasOwnPlacement(o)) continue;
    PostOverrides kept;
    kept.extra = extraWithPlacement(Json::object(), placementOfExtra(o.extra));
    kept.scheduledAt = o.scheduledAt;
    next.overrides.emplace(id, std::move(kept));
  }
  set(std::move(next));
}

bool ComposerNotifier::undoClearPost(const std::shared_ptr<const ComposerState>& before,
                                     const std::shared_ptr<const ComposerState>& cleared) {
  if (!before || state_.get() != cleared.get()) return false;
  restore(*before);
  return true;
}

void ComposerNotifier::selectAccounts(const std::vector<std::string>& ids) {
  std::vector<std::string> selected;
  std::vector<std::string> added;
  for (const auto& id : ids) {
    if (composerContains(selected, id)) continue;
    selected.push_back(id);
    if (!isSelected(state(), id)) added.push_back(id);
  }
  auto overrides = rememberedPlacements(state().overrides, added);
  set(state().copyWith({.selected = std::move(selected),
                        .overrides = std::move(overrides),
                        .automaticTargets = false,
                        .targetChoices = std::map<std::string, TargetChoice>{}}));
}

void ComposerNotifier::toggleAccount(const std::string& id) {
  ComposerState next = state();
  const bool remove = isSelected(next, id);
  if (remove) {
    std::erase(next.selected, id);
  } else {
    next.selected.push_back(id);
    next.overrides = rememberedPlacements(next.overrides, {id});
  }
  if (next.automaticTargets) {
    next.targetChoices[id] = remove ? TargetChoice::unticked : TargetChoice::ticked;
  }
  set(std::move(next));
}

void ComposerNotifier::selectAutomatic(const std::optional<std::vector<std::string>>& among) {
  const auto registry = inputs_.registry();
  const auto& accounts = inputs_.accounts();
  const ComposerState& current = state();
  std::vector<std::string> selected;
  std::map<std::string, TargetChoice> choices;
  if (among) {
    for (const auto& id : current.selected) {
      if (!composerContains(*among, id)) selected.push_back(id);
    }
    for (const auto& account : accounts) {
      if (composerContains(*among, account.id)) continue;
      choices[account.id] =
          composerContains(selected, account.id) ? TargetChoice::ticked : TargetChoice::unticked;
    }
  }
  if (registry) {
    for (const auto& candidate :
         automaticTargetCandidates(accounts, *registry, current.artwork.has_value())) {
      if (among && !composerContains(*among, candidate.id)) continue;
      if (current.skipReasonFor(candidate, *registry, inputs_.settings())) continue;
      if (!composerContains(selected, candidate.id)) selected.push_back(candidate.id);
      choices[candidate.id] = TargetChoice::automatic;
    }
  }
  std::vector<std::string> added;
  for (const auto& id : selected) {
    if (!isSelected(current, id)) added.push_back(id);
  }
  auto overrides = rememberedPlacements(current.overrides, added);
  set(current.copyWith({.selected = std::move(selected),
                        .overrides = std::move(overrides),
                        .automaticTargets = true,
                        .targetChoices = std::move(choices)}));
}

}  // namespace tolvara
