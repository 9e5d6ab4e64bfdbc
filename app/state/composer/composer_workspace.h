// The composer's state objects of one workspace, wired to its services: the composer itself,
// its draft file (none in the demo workspace), the post actions, the previews and the character
// catalogue of the character tabs.
#pragma once

#include <QObject>

namespace tolvara {

class AppServices;
class CardFontReadiness;
class CharacterCatalogState;
class ComposerDraftKeeper;
class ComposerNotifier;
class ComposerPreviews;
class GifAnimations;
class MediaImports;
class PostActions;
class VideoDeviceFacts;

class ComposerWorkspace : public QObject {
  Q_OBJECT

 public:
  ComposerWorkspace(AppServices& services, QObject* parent = nullptr);
  ~ComposerWorkspace() override;

  [[nodiscard]] ComposerNotifier* notifier() const { return notifier_; }
  [[nodiscard]] ComposerDraftKeeper* draftKeeper() const { return draftKeeper_; }
  [[nodiscard]] PostActions* actions() const { return actions_; }
  [[nodiscard]] ComposerPreviews* previews() const { return previews_; }
  [[nodiscard]] CharacterCatalogState* characters() const { return characters_; }
  // Files being copied in to be attached.
  [[nodiscard]] MediaImports* mediaImports() const { return mediaImports_; }
  // What the video engine says about this device and the attached videos.
  [[nodiscard]] VideoDeviceFacts* videoFacts() const { return videoFacts_; }
  // Whether the fonts the previews draw with are ready here; asking starts loading one.
  [[nodiscard]] CardFontReadiness* cardFonts() const { return cardFonts_; }

 private:
  ComposerNotifier* notifier_ = nullptr;
  ComposerDraftKeeper* draftKeeper_ = nullptr;
  PostActions* actions_ = nullptr;
  ComposerPreviews* previews_ = nullptr;
  CharacterCatalogState* characters_ = nullptr;
  GifAnimations* gifAnimations_ = nullptr;
  MediaImports* mediaImports_ = nullptr;
  VideoDeviceFacts* videoFacts_ = nullptr;
  CardFontReadiness* cardFonts_ = nullptr;
};

}  // namespace tolvara
