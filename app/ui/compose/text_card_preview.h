// Text cards in the previews: one network's card drawn as it is sent, the row of style controls
// under it, and the panel above the previews that edits the card of every network at once and
// says where the networks' cards differ.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "media/card_design.h"
#include "model/media_attachment.h"
#include "model/post.h"
#include "platform/file_export.h"
#include "publish/target_preview.h"
#include "state/app_settings.h"
#include "ui/cards/card_look.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class TextCardView;
class CardDesignView;
class CardNoteRow;
class TextCardStyleEditor;
class WordsFitAsker;
struct TextCardFitMeasure;
enum class TlIcon;

// A choice that some networks of a scope have and others lack.
enum class MixedChoice { off, on, mixed };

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
  // Where "Save image" puts the card; tests point it at a folder of theirs.
  void setExportOptions(FileExportOptions options) { exportOptions_ = std::move(options); }
  [[nodiscard]] bool saving() const { return saving_; }

 Q_SIGNALS:
  // "Save image" finished, saved or not.
  void imageSaveDone();

 private:
  void saveImage();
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
  FileExportOptions exportOptions_;
  bool saving_ = false;
  QPointer<QAbstractButton> savePill_;
  void showSaving();
};

// A line under a card: an icon and a muted sentence.
class CardNoteRow : public QWidget {
  Q_OBJECT
 public:
  CardNoteRow(TlIcon icon, QWidget* parent = nullptr);
  void setText(const QString& text);
  [[nodiscard]] QString text() const;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;

 private:
  QLabel* text_;
};

// One network's card, at its shape, over the style controls of that network.
class TextCardPreview : public QWidget {
  Q_OBJECT
 public:
  TextCardPreview(AppServices& services, QWidget* parent = nullptr);
  // `words` are the card's own words for this target.
  void setCard(const TargetPreview& preview, const MediaAttachment& card, const QString& words);
  [[nodiscard]] TextCardView* view() const { return view_; }
  // The designed card's drawing, made when the card first has a design; shown instead of the
  // classic view while it has one.
  [[nodiscard]] CardDesignView* designView() const { return designView_; }
  [[nodiscard]] QWidget* frame() const { return frame_; }
  [[nodiscard]] CardStylePicker* picker() const { return picker_; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeFrame();
  void showNotes(const TargetPreview& preview, const MediaAttachment& card, const QString& words);
  // The rows under the frame that are shown, in order.
  [[nodiscard]] std::vector<QWidget*> shownNotes() const;
  AppServices& services_;
  QWidget* frame_;
  TextCardView* view_;
  CardDesignView* designView_ = nullptr;
  // Where the words are cut on this card's design, and how the card sits in a taller picture.
  CardNoteRow* fitWarning_;
  CardNoteRow* frameNote_;
  CardStylePicker* picker_;
  double aspect_ = 1.0;
  // The design last read and its parsed form, so a keystroke does not parse it again.
  std::optional<std::string> designText_;
  std::optional<CardDesign> design_;
  // Laying a designed card out costs several layouts: the words are measured off the window's
  // thread once typing pauses, for the card and words of the latest keystroke.
  QTimer fitTimer_;
  WordsFitAsker* fitAsker_;
  std::optional<TargetPreview> fitPreview_;
  std::string fitWords_;
  void measureFit();
  void showFit(const std::optional<TextCardFitMeasure>& fit);
};

// Above the previews when several networks get text cards.
class TextCardMasterPanel : public QWidget {
  Q_OBJECT
 public:
  TextCardMasterPanel(AppServices& services, QWidget* parent = nullptr);

  // Whether the preview's first part begins with a text card.
  [[nodiscard]] static bool startsWithCard(const TargetPreview& preview);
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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // The editor is made again only when what it was made for changes.
  void showEditor();
  void placeBody();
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
  // The master card with a design, drawn as it goes out; made when first needed.
  CardDesignView* masterDesignView_ = nullptr;
  QVBoxLayout* lookColumn_ = nullptr;
  CardStylePicker* picker_;
  QBoxLayout* bodyRow_ = nullptr;
  TextCardStyleEditor* editor_ = nullptr;
  QString editorMadeFor_;
  QWidget* differencesBox_ = nullptr;
  QLabel* differencesText_ = nullptr;
};

}  // namespace tolvara
