// The panel that sets the handle printed on the post's text cards and styles the words and the
// handle: sizes, colours, spacing, position, margins and, for the classic card, its shape,
// layout and attribution. Every change goes to the composer at once; it has no save button.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "media/card_design.h"
#include "media/text_card_background.h"
#include "media/text_card_style.h"
#include "ui/cards/card_colour_dialog.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CardDesignEdits;
class ComposerNotifier;
class WordsFitAsker;

// How the card's words fit: measured by the caller for the card (or the cards) edited.
struct TextCardFitMeasure {
  double wanted = 1;   // the words size asked for
  bool cut = false;    // words were left out
  double reached = 1;  // the size drawn: a scale on classic cards, pixels on designs
  bool noRoomForWords = false;
  // A words position that would show every word ("Top", "Middle", "Bottom"), or none.
  std::optional<QString> place;
  bool noRoomForHandle = false;
  QString network;  // display name of the network the measure is about
  bool operator==(const TextCardFitMeasure&) const = default;
};

// The warning line under text-card previews for a measure; none when the words fit.
[[nodiscard]] std::optional<QString> textCardFitWarning(const TextCardFitMeasure& measure);

// The one line under the fold header of a classic card: what the style changes.
[[nodiscard]] QString textCardStyleSummary(const TextCardStyle& style);

using CardColourPicker = std::function<std::optional<CardColourAnswer>(
    QWidget* parent, std::optional<QColor> current, const std::optional<QString>& defaultLabel,
    QColor initial, const QString& title)>;

struct TextCardStyleEditorOptions {
  // Whether the style controls start unfolded; none: decided from the style.
  std::optional<bool> expanded;
  // Every key is this + "-" + its suffix.
  QString keyPrefix = QStringLiteral("text-card-style");
  // The handles the cards show without an own one.
  std::vector<QString> defaultHandles;
  bool everyNetwork = false;
  TextCardTheme theme = TextCardTheme::dark;
  // Networks on which "Show @handle" is off; and whether it is off for the card edited.
  std::vector<QString> handleHiddenOn;
  bool handleHidden = false;
  std::optional<TextCardBackground> background;
  // Set: the panel edits the design's blocks instead of the classic style.
  std::optional<CardDesign> design;
  // Asks `asker` (the editor's own) how the words fit now; the answer reaches the editor
  // through it, at once or once measured.
  std::function<void(WordsFitAsker& asker,
                     std::function<void(const std::optional<TextCardFitMeasure>&)> answer)>
      measureFit;
  // The colour dialog; tests answer in its place.
  CardColourPicker pickColour = showCardColourDialog;
};

class TextCardStyleEditor : public QWidget {
  Q_OBJECT
 public:
  TextCardStyleEditor(AppServices& services, TextCardStyleEditorOptions options,
                      QWidget* parent = nullptr);

  [[nodiscard]] bool expanded() const { return expanded_; }
  // The keys of this panel: the prefix, "-" and the suffix.
  [[nodiscard]] QString key(const QString& suffix) const;

 private:
  struct Values;
  [[nodiscard]] Values values() const;
  [[nodiscard]] QString structure(const Values& v) const;
  void follow();
  void rebuild();
  void refresh();
  void apply(const Values& v);
  // Asks how the words fit when `wanted`; true when the answer came at once and changed.
  bool askFit(bool wanted);
  void buildClassic(const Values& v, QVBoxLayout* column);
  void buildDesign(const Values& v, QVBoxLayout* column);
  void buildCard(QVBoxLayout* column);
  void edit(const TextCardStyle::Changes& change);
  void editDesign(const std::function<CardDesign(const CardDesignEdits&)>& change);
  void pickColour(const QString& title, QColor initial, std::optional<QColor> current,
                  const std::optional<QString>& noColour,
                  const std::function<void(std::optional<std::uint32_t>)>& action);
  void resetAll();
  [[nodiscard]] ComposerNotifier& composer() const;

  AppServices& services_;
  TextCardStyleEditorOptions options_;
  bool expanded_ = false;
  // The last answer of the words measure, shown until a newer one comes.
  WordsFitAsker* fitAsker_ = nullptr;
  std::optional<TextCardFitMeasure> fit_;
  bool asking_ = false;
  bool changedWhileAsking_ = false;
  QString attributionText_;
  QString builtStructure_;
  QLineEdit* handle_ = nullptr;
  QLineEdit* attribution_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
  QWidget* body_ = nullptr;
  // The controls before and after the style controls, for the keyboard's reading order.
  QWidget* foldHeader_ = nullptr;
  QWidget* afterBody_ = nullptr;
  // Each shown control sets what it shows from the values of the moment: those around the
  // style controls live as long as the panel, those of the controls until they are rebuilt.
  std::vector<std::function<void(const Values&)>> refreshers_;
  std::vector<std::function<void(const Values&)>> bodyRefreshers_;
  // What the controls show, and in which scheme: a change of the post that leaves both as they
  // were (a keystroke in the post's words) sets nothing again.
  std::shared_ptr<const Values> shown_;
  bool shownDark_ = false;
};

}  // namespace tolvara
