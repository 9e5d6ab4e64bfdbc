// The one writer of the post being written. Screens read `state()` and send intents; every new
// state passes the automatic-target step before it becomes current, and `changed` is emitted
// once per replacement. All calls run on the UI thread and complete at once.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"

namespace tolvara {

// What the composer reads from the rest of the application, at the moment it needs it.
struct ComposerInputs {
  std::function<const std::vector<ConnectedAccount>&()> accounts;
  std::function<const AppSettings&()> settings;
  std::function<std::shared_ptr<const AdapterRegistry>()> registry;
  // The stored posts, or null while they have not been read yet.
  std::function<const std::vector<Post>*()> posts;
  // Saves a settings change (the settings notifier's update).
  std::function<void(std::function<AppSettings(const AppSettings&)>)> updateSettings;
  // A stored post without the renditions its saves made (no file is touched); absent: only
  // its generated media are left out.
  std::function<Post(const Post&)> withoutRenditions;
};

class ComposerNotifier : public QObject {
  Q_OBJECT

 public:
  explicit ComposerNotifier(ComposerInputs inputs, QObject* parent = nullptr);

  [[nodiscard]] const ComposerState& state() const { return *state_; }
  // The current value itself: two values are the same state only when they are the same object.
  [[nodiscard]] std::shared_ptr<const ComposerState> value() const { return state_; }

  // What the composer follows; the wiring calls these when its inputs change.
  void accountsChanged();
  void settingsChanged();
  void postsChanged();

  // Loading and lifecycle.
  void reset();
  void load(const Post& post);
  void duplicate(const Post& post);
  void restore(const ComposerState& state);
  void prefill(const std::string& text);
  void clearPost();
  // The stored post being edited went out meanwhile: the words stay, as a new post.
  void keepAsNewPost();
  // Restores `before` only while `cleared` is still the current value.
  bool undoClearPost(const std::shared_ptr<const ComposerState>& before,
                     const std::shared_ptr<const ComposerState>& cleared);

  // Targets.
  void selectAccounts(const std::vector<std::string>& ids);
  void toggleAccount(const std::string& id);
  void selectAutomatic(const std::optional<std::vector<std::string>>& among = std::nullopt);

  // Plain fields.
  void setTitle(const std::string& title);
  void setLink(const std::string& link);
  void setTags(const std::vector<std::string>& tags);
  void setContentWarning(const std::optional<std::string>& warning);
  void setVisibility(Visibility visibility);
  void setPoll(const std::optional<PostPoll>& poll);
  void setArtwork(const std::optional<ArtworkDetails>& artwork);
  void setAudioQuality(AudioQuality quality);
  void clearParagraphMedia();

  // Text and thread parts (part 0 is `text`).
  void setText(const std::string& text);
  void setPart(std::int64_t part, const std::string& text);
  std::int64_t addPart();
  void removePart(std::int64_t part);
  bool undoRemovePart(std::int64_t part, const std::string& text,
                      const std::vector<std::string>& mediaIds, std::int64_t revision);
  void movePart(std::int64_t from, std::int64_t to);
  void fillThread(const std::vector<std::string>& parts, const std::vector<MediaAttachment>& media,
                  const std::map<std::string, std::int64_t>& mediaParts,
                  const TextBlockStyles& blockStyles = {});

  // Media.
  void addMedia(const std::vector<MediaAttachment>& media, std::int64_t part = 0);
  void removeMedia(const std::string& id);
  void moveMedia(std::int64_t from, std::int64_t to);
  void moveMediaInPart(std::int64_t part, std::int64_t from, std::int64_t to);
  void setMediaPart(const std::string& id, std::int64_t part);
  void setAltText(const std::string& id, const std::string& text);
  void toggleParagraphMedia(std::int64_t paragraph, const std::string& id);
  void setAudioDetails(const std::string& id, const std::optional<AudioTags>& tags);
  bool useTrackDetailsAsText(const std::string& templateText, const std::string& id);

  // Versions and targets' options.
  void setOverride(const std::string& accountId, const PostOverrides& overrides);
  void clearOverride(const std::string& accountId);
  void setVersionText(const std::string& accountId, const std::optional<std::string>& text);
  void setVersionTexts(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& texts);
  void setDifferentiate(bool on);
  void setExcludedBlocks(const std::string& accountId, const std::vector<std::string>& blockIds);
  void setPlacement(const std::string& accountId, PostPlacement placement);

  // Schedule.
  void setSchedule(const std::optional<Timestamp>& at);
  void setTargetSchedules(const std::optional<std::map<std::string, Timestamp>>& times);

  // Article mode.
  void enterArticleMode();
  void leaveArticleMode();
  void setArticle(const ArticleDocument& article);

  // Card and caption choices.
  void setTextCardStyle(const TextCardStyle& style);
  void setTextCardAlignment(TextCardAlignment alignment);
  void setTextCardEveryNetwork(bool on);
  void setCaptionStyle(const Json& style);
  void setCaptionOnPhoto(const std::string& key, bool on);
  void setTextCardFont(TextCardFont font);
  void setTextCardCustomFont(const Json& font);
  void setTextCardTheme(TextCardTheme theme);
  void setTextCardBackground(const std::optional<Json>& background);
  void setTextCardWordsColour(const std::optional<std::uint32_t>& colour);
  void setTextCardPhotoWordsColour(TextCardTextColor colour);
  void setTextCardWordsPosition(TextCardTextPosition position);
  void setTextCardDesign(const std::optional<Json>& design);
  void setAudioCardDesign(const std::optional<Json>& design);
  void setTextCardDesignEdited(const Json& design);
  void forgetTextCardDesignEdits();
  void resetTextCardDesignEdits();

  // The style with words and handle colours that are too faint on the card dropped.
  [[nodiscard]] static TextCardStyle readableOn(const TextCardStyle& style, TextCardTheme theme);

 Q_SIGNALS:
  void changed();
  // The post being edited went out (another run published it) and the composer now holds its
  // words as a new post: the screen tells the user before they send anything.
  void editedPostWentOut();

 private:
  void set(ComposerState next);
  void assign(std::shared_ptr<const ComposerState> next);
  [[nodiscard]] ComposerState fresh() const;
  [[nodiscard]] std::vector<std::string> defaultTargets(
      const std::vector<ConnectedAccount>& accounts) const;
  [[nodiscard]] std::map<std::string, PostOverrides> rememberedPlacements(
      const std::map<std::string, PostOverrides>& overrides, const std::vector<std::string>& ids,
      const std::vector<ConnectedAccount>* accounts = nullptr) const;
  [[nodiscard]] ComposerState followingPost(ComposerState next) const;
  void forgetPostThatWentOut(const std::vector<Post>& posts);
  std::optional<std::string> seenEditable_;  // the edited post, last seen still editable
  [[nodiscard]] ComposerState withArticle(ComposerState state,
                                          const ArticleDocument& article) const;
  [[nodiscard]] ComposerState loaded(const Post& post) const;
  void updateOverride(const std::string& accountId,
                      const std::function<PostOverrides(PostOverrides)>& change);
  [[nodiscard]] std::map<std::string, PostOverrides> withTargetTimes(
      const std::map<std::string, PostOverrides>& overrides,
      const std::map<std::string, Timestamp>& times) const;

  ComposerInputs inputs_;
  std::shared_ptr<const ComposerState> state_;
  bool hadAccounts_ = false;
  TextCardStyle followedCardStyle_;
  TextCardTheme followedCardTheme_ = TextCardTheme::dark;
};

}  // namespace tolvara
