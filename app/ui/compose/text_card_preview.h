// Text cards in the previews: one network's card drawn as it is sent, the row of style controls
// under it, and the panel above the previews that edits the card of every network at once and
// says where the networks' cards differ.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "publish/target_preview.h"
#include "state/app_settings.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class TextCardView;

// A choice that some networks of a scope have and others lack.
enum class MixedChoice { off, on, mixed };

// The card a preview's first part begins with, or none.
[[nodiscard]] std::optional<MediaAttachment> textCardOfPreview(const TargetPreview& preview);

// What the style controls show for the cards of one network or of several.
struct CardScopeValues {
  TextCardTheme theme = TextCardTheme::dark;
  TextCardFont font = TextCardFont::original;
  bool customFont = false;
  TextCardAlignment alignment = TextCardAlignment::left;
  MixedChoice signature = MixedChoice::on;
  MixedChoice handle = MixedChoice::on;
  MixedChoice withText = MixedChoice::on;
  bool design = false;
  bool background = false;
  bool ownStyle = false;  // the post's text style is not the default one
  QString handleText;     // the one network's handle
  bool operator==(const CardScopeValues&) const = default;
};

[[nodiscard]] CardScopeValues cardScopeValues(AppServices& services,
                                              const std::vector<TargetPreview>& cards);

// The pills under a card (one network) or in the panel (every network).
class CardStylePicker : public QWidget {
  Q_OBJECT
 public:
  // `cards` holds one preview per network of the scope; `everyNetwork` names the master scope.
  CardStylePicker(AppServices& services, bool everyNetwork, QWidget* parent = nullptr);
  void setCards(const std::vector<TargetPreview>& cards);

 private:
  void build();
  [[nodiscard]] QString keyPrefix() const;
  [[nodiscard]] QString scopeName() const;
  [[nodiscard]] std::vector<std::string> platformIds() const;
  void setPerNetwork(int which, bool on);
  AppServices& services_;
  bool everyNetwork_;
  std::vector<TargetPreview> cards_;
  std::optional<CardScopeValues> shown_;
  QString shownNetworks_;
  QWidget* pills_ = nullptr;
  QVBoxLayout* column_;
};

// One network's card, at its shape, over the style controls of that network.
class TextCardPreview : public QWidget {
  Q_OBJECT
 public:
  TextCardPreview(AppServices& services, QWidget* parent = nullptr);
  // `words` are the card's own words for this target.
  void setCard(const TargetPreview& preview, const MediaAttachment& card, const QString& words);
  [[nodiscard]] TextCardView* view() const { return view_; }
  [[nodiscard]] QWidget* frame() const { return frame_; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeFrame();
  AppServices& services_;
  QWidget* frame_;
  TextCardView* view_;
  CardStylePicker* picker_;
  double aspect_ = 1.0;
};

// Above the previews when several networks get text cards.
class TextCardMasterPanel : public QWidget {
  Q_OBJECT
 public:
  TextCardMasterPanel(AppServices& services, QWidget* parent = nullptr);

  // The previews whose first part begins with a text card.
  [[nodiscard]] static std::vector<TargetPreview> withCards(
      const std::vector<TargetPreview>& previews);
  // The first card of each network, in order.
  [[nodiscard]] static std::vector<TargetPreview> cardsByNetwork(
      const std::vector<TargetPreview>& previews);
  // The panel's place in the pane: shown only for cards on two networks or more.
  [[nodiscard]] static bool shownFor(const std::vector<TargetPreview>& previews);
  // Differences between the networks' cards, as the panel words them; empty when they match.
  [[nodiscard]] static QStringList differences(AppServices& services,
                                               const std::vector<TargetPreview>& cards);

  void setPreviews(const std::vector<TargetPreview>& previews, const QString& words);
  [[nodiscard]] bool expanded() const { return expanded_; }

 private:
  void rebuild();
  void makeThemMatch();
  AppServices& services_;
  std::vector<TargetPreview> cards_;
  QString words_;
  bool expanded_ = true;
  bool expandedSet_ = false;
  QVBoxLayout* column_;
  QLabel* subtitle_;
  class ToolButton* toggle_;
  QWidget* body_;
  TextCardView* masterView_;
  CardStylePicker* picker_;
  QWidget* differencesBox_ = nullptr;
  QLabel* differencesText_ = nullptr;
};

}  // namespace tolvara
