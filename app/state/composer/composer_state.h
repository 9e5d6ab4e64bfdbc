// Everything in the composer as one immutable value (words, parts, media, who it goes to and
// how each account's copy differs, timing, article, card and caption choices). Each edit
// makes a new value; `toPost` turns it into a stored post.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "media/text_card_style.h"
#include "model/article_document.h"
#include "model/artwork_details.h"
#include "model/audio_tags.h"
#include "model/connected_account.h"
#include "model/media_attachment.h"
#include "model/paragraph_media.h"
#include "model/post.h"
#include "model/post_overrides.h"
#include "model/post_poll.h"
#include "model/visibility.h"
#include "state/app_settings.h"
#include "state/composer/article_mode.h"
#include "state/composer/automatic_targets.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

using ChoiceMap = std::map<std::string, bool>;

struct ComposerState {
  std::optional<std::string> editingPostId{};
  std::string text{};
  std::optional<std::string> title{};
  std::optional<std::string> link{};
  std::vector<MediaAttachment> media{};
  std::optional<std::string> contentWarning{};
  bool sensitive = false;
  Visibility visibility = Visibility::public_;
  std::vector<std::string> tags{};
  std::vector<std::string> selected{};  // insertion order, each id once
  std::map<std::string, PostOverrides> overrides{};
  std::optional<Timestamp> scheduledAt{};
  std::int64_t revision = 0;
  std::optional<TextCardTheme> textCardTheme{};
  std::optional<TextCardFont> textCardFont{};
  ChoiceMap textCardBranded{};
  ChoiceMap captionOnPhoto{};
  std::optional<PostPoll> poll{};
  bool differentiate = false;
  std::vector<std::string> additionalParts{};
  std::optional<ArtworkDetails> artwork{};
  std::optional<TextCardAlignment> textCardAlignment{};
  ChoiceMap textCardHandle{};
  std::optional<Json> captionStyle{};
  std::optional<Json> textCardBackground{};
  AudioQuality audioQuality = AudioQuality::standard;
  std::optional<bool> textCardEveryNetwork{};
  ChoiceMap textCardWithText{};
  std::map<std::string, std::int64_t> mediaParts{};
  std::map<std::string, AudioTags> audioDetails{};
  ParagraphMedia paragraphMedia{};
  std::optional<ArticleDocument> article{};
  ArticleModeMemory articleMemory{};
  std::optional<Json> textCardCustomFont{};
  std::optional<Json> textCardDesign{};
  std::optional<Json> audioCardDesign{};
  TextCardStyle textCardStyle{};
  std::optional<Json> textCardDesignBeforeEdits{};
  bool automaticTargets = false;
  std::map<std::string, TargetChoice> targetChoices{};
  TextBlockStyles blockStyles{};  // of a document the words were made from

  // A field left unset keeps its value; a clear flag wins over a value for the same field.
  // `editingPostId` changes only through its clear flag; `sensitive` never changes here.
  struct Changes {
    std::optional<std::string> text{};
    std::optional<std::string> title{};
    std::optional<std::string> link{};
    std::optional<std::vector<MediaAttachment>> media{};
    std::optional<std::string> contentWarning{};
    std::optional<Visibility> visibility{};
    std::optional<std::vector<std::string>> tags{};
    std::optional<std::vector<std::string>> selected{};
    std::optional<std::map<std::string, PostOverrides>> overrides{};
    std::optional<Timestamp> scheduledAt{};
    std::optional<std::int64_t> revision{};
    std::optional<TextCardTheme> textCardTheme{};
    std::optional<TextCardFont> textCardFont{};
    std::optional<ChoiceMap> textCardBranded{};
    std::optional<ChoiceMap> captionOnPhoto{};
    std::optional<PostPoll> poll{};
    std::optional<bool> differentiate{};
    std::optional<std::vector<std::string>> additionalParts{};
    std::optional<ArtworkDetails> artwork{};
    std::optional<TextCardAlignment> textCardAlignment{};
    std::optional<ChoiceMap> textCardHandle{};
    std::optional<Json> captionStyle{};
    std::optional<Json> textCardBackground{};
    std::optional<AudioQuality> audioQuality{};
    std::optional<bool> textCardEveryNetwork{};
    std::optional<ChoiceMap> textCardWithText{};
    std::optional<std::map<std::string, std::int64_t>> mediaParts{};
    std::optional<std::map<std::string, AudioTags>> audioDetails{};
    std::optional<ParagraphMedia> paragraphMedia{};
    std::optional<ArticleDocument> article{};
    std::optional<ArticleModeMemory> articleMemory{};
    std::optional<Json> textCardCustomFont{};
    std::optional<Json> textCardDesign{};
    std::optional<Json> audioCardDesign{};
    std::optional<TextCardStyle> textCardStyle{};
    std::optional<Json> textCardDesignBeforeEdits{};
    std::optional<bool> automaticTargets{};
    std::optional<std::map<std::string, TargetChoice>> targetChoices{};
    std::optional<TextBlockStyles> blockStyles{};
    bool clearArticle = false;
    bool clearArtwork = false;
    bool clearCw = false;
    bool clearEditingPostId = false;
    bool clearLink = false;
    bool clearPoll = false;
    bool clearSchedule = false;
    bool clearTextCardBackground = false;
    bool clearTextCardDesign = false;
    bool clearTextCardDesignBeforeEdits = false;
    bool clearTitle = false;
  };
  [[nodiscard]] ComposerState copyWith(const Changes& changes) const;

  // Blank text and parts, no media, no title or link (blank ones count as none).
  [[nodiscard]] bool isEmpty() const;
  // Anything the user would lose: content, blank parts, poll, warning, tags, an article, or a
  // version that holds more than a placement.
  [[nodiscard]] bool hasContent() const;
  // Non-blank parts, trailing white space removed, joined with a blank line.
  [[nodiscard]] std::string joinedParts() const;
  [[nodiscard]] std::vector<std::string> paragraphs() const;
  // The user's own pictures, GIFs and videos, in order.
  [[nodiscard]] std::vector<MediaAttachment> linkableMedia() const;
  [[nodiscard]] bool canLinkParagraphs() const;
  [[nodiscard]] ParagraphMedia postParagraphMedia() const;
  // Parts renumbered as stored (blank parts dropped); media of the first part left out.
  [[nodiscard]] std::map<std::string, std::int64_t> postMediaParts() const;
  [[nodiscard]] bool schedulesEachTarget() const;
  [[nodiscard]] std::optional<MediaAttachment> audio() const;
  [[nodiscard]] std::optional<AudioTags> effectiveAudioTags() const;
  [[nodiscard]] std::optional<AudioTags> effectiveAudioTagsOf(const std::string& mediaId) const;
  // The media of a part; a medium whose part lies past the last is shown in the last part.
  [[nodiscard]] std::vector<MediaAttachment> mediaOfPart(std::int64_t part) const;
  [[nodiscard]] std::int64_t partOfMedia(const std::string& mediaId) const;

  // Card design and custom font in force (the post's, else the settings'), as their JSON
  // objects; none when absent or an empty object.
  [[nodiscard]] std::optional<Json> textDesign(const AppSettings& settings) const;
  [[nodiscard]] std::optional<Json> audioDesign(const AppSettings& settings) const;
  [[nodiscard]] std::optional<Json> cardCustomFont(const AppSettings& settings) const;
  [[nodiscard]] bool cardOnEveryNetwork(const AppSettings& settings) const;
  [[nodiscard]] std::optional<Json> audioCardDesignToSave(const AppSettings& settings) const;

  // Why the account would be left out of automatic targets; none when it can take the post.
  [[nodiscard]] std::optional<std::string> skipReasonFor(const ConnectedAccount& account,
                                                         const AdapterRegistry& registry,
                                                         const AppSettings& settings) const;

  // The stored post; card and caption choices are not part of it (the post actions add them).
  [[nodiscard]] Post toPost(const std::string& id, Timestamp now, PostStatus status,
                            std::optional<Timestamp> createdAt = std::nullopt) const;
};

// Whether an id is in the selection.
[[nodiscard]] bool isSelected(const ComposerState& state, const std::string& accountId);

}  // namespace tolvara
