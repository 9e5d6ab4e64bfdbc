// What the card designer's control groups need of the designer: the design being edited, the
// way to change it (every change is written at once and becomes an undo step, quick successive
// changes merging into one), and the selections the groups share.
#pragma once

#include <QSize>
#include <functional>
#include <optional>
#include <string>

#include "media/card_design.h"

class QVBoxLayout;
class QWidget;

namespace tolvara {

class AppServices;

enum class CardDesignerScope { post, defaults };

// The frames the designer previews the card in.
enum class CardDesignerFrame { square, portrait, story, landscape };

struct CardDesignerContext {
  AppServices& services;
  CardKind kind = CardKind::text;
  CardDesignerScope scope = CardDesignerScope::post;

  // The design in force; nothing stands for the classic card, which has no layers to edit.
  std::function<const std::optional<CardDesign>&()> current;
  // Applies a change to the current design (nothing happens on the classic card).
  std::function<void(const std::function<CardDesign(CardDesign)>&)> edit;
  // Makes the design (nothing: the classic card) the current one.
  std::function<void(std::optional<CardDesign>)> apply;

  // The selected text block of the Text group, and the element chosen in the Layout group
  // (-2 the cover, -1 the waveform, 0 and up a text block).
  std::function<int()> block;
  std::function<void(int)> setBlock;
  std::function<int()> layoutElement;
  std::function<void(int)> setLayoutElement;

  std::function<CardDesignerFrame()> frame;
  // The platform id and pixel size of the frame's network.
  std::function<std::string()> frameNetwork;
  std::function<QSize()> frameSize;

  // Opens the font list for a text block and answers the chosen font through `chosen`.
  std::function<void(QWidget* anchor, const CardTextBlock& block,
                     std::function<void(TextCardFont, std::optional<CaptionFontReference>)> chosen)>
      pickFont;

  // Opens the background photo sheet of the post's text card; unset: the Background group
  // offers no button for it.
  std::function<void(QWidget* parent)> openPhotoSheet{};
  // The button that offers to download a custom font this device lacks; unset: none is shown.
  std::function<QWidget*(QWidget* parent, const CaptionFontReference& font)> missingFontButton{};

  // Asks the designer to build its controls column again. Edits do not rebuild it (a slider
  // being dragged must stay); the groups call this when their rows change (a chip, a switch, a
  // selection) and the designer calls it when the design changes from outside (undo, redo,
  // a template).
  std::function<void()> rebuild;
};

// The control groups that edit the layers. Each adds its rows to `column`; the rows edit through
// `context.edit`. Background, Cover and Waveform also hold the row builders every group uses.
void addBackgroundControls(CardDesignerContext& context, const CardDesign& design,
                           QVBoxLayout* column);
void addCoverControls(CardDesignerContext& context, const CardDesign& design, QVBoxLayout* column);
void addWaveformControls(CardDesignerContext& context, const CardDesign& design,
                         QVBoxLayout* column);
void addTextControls(CardDesignerContext& context, const CardDesign& design, QVBoxLayout* column);
void addLayoutControls(CardDesignerContext& context, const CardDesign& design, QVBoxLayout* column);

}  // namespace tolvara
