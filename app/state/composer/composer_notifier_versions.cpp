// The per-account and per-card edits of the composer: versions, placements, schedules, article
// mode, and card and caption choices.
#include <algorithm>
#include <set>

#include "state/composer/composer_notifier.h"
#include "state/composer/story_placements.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// The words colour and position a photo background keeps for itself; an object without a photo
// is no background.
bool composerHasPhotoBackground(const std::optional<Json>& background) {
  return background && background->is_object() && background->contains("photo") &&
         (*background)["photo"].is_object();
}

std::string composerBackgroundName(const Json& background, const char* key,
                                   std::string_view fallback) {
  const auto found = background.find(key);
  if (found == background.end() || !found->is_string()) return std::string(fallback);
  return found->get<std::string>();
}

}  // namespace

void ComposerNotifier::updateOverride(const std::string& accountId,
                                      const std::function<PostOverrides(PostOverrides)>& change) {
  ComposerState next = state();
  const auto found = next.overrides.find(accountId);
  PostOverrides changed = change(found == next.overrides.end() ? PostOverrides{} : found->second);
  if (changed.isEmpty()) {
    next.overrides.erase(accountId);
  } else {
    next.overrides[accountId] = std::move(changed);
  }
  set(std::move(next));
}

void ComposerNotifier::setOverride(const std::string& accountId, const PostOverrides& overrides) {
  ComposerState next = state();
  next.overrides[accountId] = overrides;
  set(std::move(next));
}

void ComposerNotifier::clearOverride(const std::string& accountId) {
  updateOverride(accountId, [](const PostOverrides& o) { return placementOnly(o); });
}

void ComposerNotifier::setVersionText(const std::string& accountId,
                                      const std::optional<std::string>& text) {
  setVersionTexts({{accountId, text}});
}

void ComposerNotifier::setVersionTexts(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& texts) {
  ComposerState next = state();
  for (const auto& [accountId, text] : texts) {
    const auto found = next.overrides.find(accountId);
    const PostOverrides own = found == next.overrides.end() ? PostOverrides{} : found->second;
    PostOverrides changed =
        text ? own.copyWith({.text = *text}) : own.copyWith({.clearText = true});
    if (changed.isEmpty()) {
      next.overrides.erase(accountId);
    } else {
      next.overrides[accountId] = std::move(changed);
    }
  }
  set(std::move(next));
}

void ComposerNotifier::setDifferentiate(bool on) {
  set(state().copyWith({.differentiate = on}));
}

void ComposerNotifier::setExcludedBlocks(const std::string& accountId,
                                         const std::vector<std::string>& blockIds) {
  updateOverride(accountId, [&](const PostOverrides& o) {
    return o.copyWith({.excludedBlockIds = blockIds});
  });
}

void ComposerNotifier::setPlacement(const std::string& accountId, PostPlacement placement) {
  updateOverride(accountId, [&](const PostOverrides& o) {
    return o.copyWith({.extra = extraWithPlacement(o.extra, placement)});
  });
  const auto& settings = inputs_.settings();
  if (withRememberedPlacement(settings.defaultPlacements, accountId, placement) ==
      settings.defaultPlacements) {
    return;
  }
  if (inputs_.updateSettings) {
    inputs_.updateSettings([accountId, placement](const AppSettings& current) {
      return current.copyWith({.defaultPlacements = withRememberedPlacement(
                                   current.defaultPlacements, accountId, placement)});
    });
  }
}

std::map<std::string, PostOverrides> ComposerNotifier::withTargetTimes(
    const std::map<std::string, PostOverrides>& overrides,
    const std::map<std::string, Timestamp>& times) const {
  std::set<std::string> accounts;
  for (const auto& [id, o] : overrides) accounts.insert(id);
  for (const auto& [id, at] : times) accounts.insert(id);
  std::map<std::string, PostOverrides> result;
  for (const auto& id : accounts) {
    const auto found = overrides.find(id);
    PostOverrides o = found == overrides.end() ? PostOverrides{} : found->second;
    const auto time = times.find(id);
    if (time == times.end()) {
      o.scheduledAt.reset();
    } else {
      o.scheduledAt = time->second;
    }
    if (!o.isEmpty()) result.emplace(id, std::move(o));
  }
  return result;
}

void ComposerNotifier::setSchedule(const std::optional<Timestamp>& at) {
  if (at) {
    set(state().copyWith({.scheduledAt = *at}));
    return;
  }
  set(state().copyWith(
      {.overrides = withTargetTimes(state().overrides, {}), .clearSchedule = true}));
}

void ComposerNotifier::setTargetSchedules(
    const std::optional<std::map<std::string, Timestamp>>& times) {
  ComposerState next = state();
  const std::map<std::string, Timestamp> map = times.value_or(std::map<std::string, Timestamp>{});
  if (!map.empty()) {
    Timestamp earliest = map.begin()->second;
    for (const auto& [id, at] : map) earliest = std::min(earliest, at);
    next.scheduledAt = earliest;
  }
  next.overrides = withTargetTimes(next.overrides, map);
  set(std::move(next));
}

ComposerState ComposerNotifier::withArticle(ComposerState state,
                                            const ArticleDocument& article) const {
  ArticlePlainFields fields = articlePlainFields(article, state.media);
  state.text = std::move(fields.text);
  state.media = std::move(fields.media);
  state.paragraphMedia = std::move(fields.paragraphMedia);
  for (auto& [id, o] : state.overrides) {
    if (!o.excludedBlockIds.empty())
      o.excludedBlockIds = presentBlockIds(o.excludedBlockIds, article);
  }
  state.article = article;
  return state;
}

void ComposerNotifier::enterArticleMode() {
  const ComposerState& current = state();
  if (current.article) return;
  std::vector<std::string> ids;
  for (const auto& m : current.media) ids.push_back(m.id);
  auto attached = [&](const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  const auto& kept = current.articleMemory.keptArticle;
  const auto& keptText = current.articleMemory.keptText;
  bool reuse = kept && keptText && *keptText == current.text && current.additionalParts.empty();
  if (reuse) {
    for (const auto& id : kept->mediaIds()) reuse = reuse && attached(id);
  }
  ArticleDocument article;
  // A document's own title becomes the article's while the post has no title of its own.
  const bool untitled = !current.title || isBlank(*current.title);
  std::optional<std::string> documentTitle;
  if (reuse) {
    article = *kept;
    if (untitled) documentTitle = current.articleMemory.documentTitle;
  } else {
    std::optional<ArticleDocument> previous;
    if (kept) {
      std::set<std::string> vanished;
      for (const auto& id : kept->mediaIds()) {
        if (!attached(id)) vanished.insert(id);
      }
      previous = vanished.empty() ? *kept : kept->withoutMedia(vanished);
    }
    const bool single = current.additionalParts.empty();
    // The headings and lists of a document the words came from keep their shape.
    std::vector<std::string> parts{current.text};
    parts.insert(parts.end(), current.additionalParts.begin(), current.additionalParts.end());
    const ArticleSourceText source = single ? ArticleSourceText{current.text, current.blockStyles}
                                            : threadArticleSource(parts, current.blockStyles);
    article = articleFromPlain(source.text, previous, current.media,
                               single ? current.paragraphMedia : ParagraphMedia{}, source.styles);
    if (untitled) documentTitle = takeDocumentTitle(article, source.text, source.styles);
  }
  ComposerState next = current;
  next.articleMemory = ArticleModeMemory{
      .plain = PlainComposerSnapshot{current.text, current.additionalParts, current.mediaParts,
                                     current.paragraphMedia, ids},
      .article = article,
      .documentTitle = documentTitle};
  if (documentTitle) next.title = *documentTitle;
  next.additionalParts.clear();
  next.mediaParts.clear();
  set(withArticle(std::move(next), article));
}

void ComposerNotifier::setArticle(const ArticleDocument& article) {
  if (!state().article) return;
  set(withArticle(state(), article));
}

void ComposerNotifier::leaveArticleMode() {
  const ComposerState& current = state();
  if (!current.article) return;
  const ArticleDocument left = *current.article;
  ComposerState next = current.copyWith({.revision = current.revision + 1, .clearArticle = true});
  const auto& memory = current.articleMemory;
  std::optional<std::string> documentTitle;
  if (memory.plain && memory.article && *memory.article == left) {
    std::set<std::string> now;
    for (const auto& m : next.media) now.insert(m.id);
    const std::set<std::string> then(memory.plain->mediaIds.begin(), memory.plain->mediaIds.end());
    if (now == then) {
      // Unchanged in article mode: the plain post comes back exactly.
      next.text = memory.plain->text;
      next.additionalParts = memory.plain->additionalParts;
      next.mediaParts = memory.plain->mediaParts;
      next.paragraphMedia = memory.plain->paragraphMedia;
      std::vector<MediaAttachment> ordered;
      for (const auto& id : memory.plain->mediaIds) {
        for (const auto& m : next.media) {
          if (m.id == id) ordered.push_back(m);
        }
      }
      next.media = std::move(ordered);
      // The document's title goes back into the words it came from.
      if (memory.documentTitle && next.title == memory.documentTitle) {
        next.title.reset();
        documentTitle = memory.documentTitle;
      }
    }
  }
  next.articleMemory =
      ArticleModeMemory{.keptArticle = left, .keptText = next.text, .documentTitle = documentTitle};
  std::map<std::string, PostOverrides> overrides;
  for (auto [id, o] : next.overrides) {
    o.excludedBlockIds.clear();
    if (!o.isEmpty()) overrides.emplace(id, std::move(o));
  }
  next.overrides = std::move(overrides);
  set(std::move(next));
}

void ComposerNotifier::setTextCardStyle(const TextCardStyle& style) {
  set(state().copyWith({.textCardStyle = style}));
}

void ComposerNotifier::setTextCardAlignment(TextCardAlignment alignment) {
  set(state().copyWith({.textCardAlignment = alignment}));
}

void ComposerNotifier::setTextCardEveryNetwork(bool on) {
  set(state().copyWith({.textCardEveryNetwork = on}));
}

void ComposerNotifier::setCaptionStyle(const Json& style) {
  set(state().copyWith({.captionStyle = style}));
}

void ComposerNotifier::setCaptionOnPhoto(const std::string& key, bool on) {
  ComposerState next = state();
  next.captionOnPhoto[key] = on;
  set(std::move(next));
}

void ComposerNotifier::setTextCardFont(TextCardFont font) {
  // A built-in font also turns the custom font off, even one the settings name.
  set(state().copyWith({.textCardFont = font, .textCardCustomFont = Json::object()}));
}

void ComposerNotifier::setTextCardCustomFont(const Json& font) {
  set(state().copyWith({.textCardCustomFont = font}));
}

void ComposerNotifier::setTextCardTheme(TextCardTheme theme) {
  TextCardStyle style = state().textCardStyle.withoutColours();
  if (!state().textCardBackground) style = readableOn(style, theme);
  set(state().copyWith({.textCardTheme = theme, .textCardStyle = style}));
}

void ComposerNotifier::setTextCardBackground(const std::optional<Json>& background) {
  if (background) {
    set(state().copyWith({.textCardBackground = *background}));
    return;
  }
  const TextCardTheme theme = state().textCardTheme.value_or(inputs_.settings().textCardTheme);
  set(state().copyWith({.textCardStyle = readableOn(state().textCardStyle, theme),
                        .clearTextCardBackground = true}));
}

void ComposerNotifier::setTextCardWordsColour(const std::optional<std::uint32_t>& colour) {
  ComposerState next = state();
  next.textCardStyle = colour ? next.textCardStyle.copyWith({.textColor = *colour})
                              : next.textCardStyle.copyWith({.clearTextColor = true});
  if (composerHasPhotoBackground(next.textCardBackground) &&
      composerBackgroundName(*next.textCardBackground, "textColor", "automatic") != "automatic") {
    (*next.textCardBackground)["textColor"] = "automatic";
  }
  set(std::move(next));
}

void ComposerNotifier::setTextCardPhotoWordsColour(TextCardTextColor colour) {
  if (!composerHasPhotoBackground(state().textCardBackground)) return;
  ComposerState next = state();
  (*next.textCardBackground)["textColor"] = std::string(enumName(colour));
  next.textCardStyle = next.textCardStyle.copyWith({.clearTextColor = true});
  set(std::move(next));
}

void ComposerNotifier::setTextCardWordsPosition(TextCardTextPosition position) {
  ComposerState next = state();
  next.textCardStyle = next.textCardStyle.copyWith({.textPosition = position});
  if (composerHasPhotoBackground(next.textCardBackground) &&
      composerBackgroundName(*next.textCardBackground, "textPosition", "center") != "center") {
    (*next.textCardBackground)["textPosition"] = "center";
  }
  set(std::move(next));
}

void ComposerNotifier::setTextCardDesign(const std::optional<Json>& design) {
  set(state().copyWith(
      {.textCardDesign = design.value_or(Json::object()), .clearTextCardDesignBeforeEdits = true}));
}

void ComposerNotifier::setAudioCardDesign(const std::optional<Json>& design) {
  set(state().copyWith({.audioCardDesign = design.value_or(Json::object())}));
}

void ComposerNotifier::setTextCardDesignEdited(const Json& design) {
  ComposerState next = state();
  if (!next.textCardDesignBeforeEdits) {
    Json before = Json::object();
    before["design"] = next.textCardDesign ? *next.textCardDesign : Json(nullptr);
    next.textCardDesignBeforeEdits = std::move(before);
  }
  next.textCardDesign = design;
  set(std::move(next));
}

void ComposerNotifier::forgetTextCardDesignEdits() {
  if (!state().textCardDesignBeforeEdits) return;
  set(state().copyWith({.clearTextCardDesignBeforeEdits = true}));
}

void ComposerNotifier::resetTextCardDesignEdits() {
  const auto& before = state().textCardDesignBeforeEdits;
  if (!before) return;
  const auto found = before->find("design");
  if (found != before->end() && found->is_object()) {
    set(state().copyWith({.textCardDesign = *found, .clearTextCardDesignBeforeEdits = true}));
  } else {
    set(state().copyWith({.clearTextCardDesign = true, .clearTextCardDesignBeforeEdits = true}));
  }
}

}  // namespace tolvara
