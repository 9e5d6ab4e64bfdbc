// The Text and Layout groups of the card designer.
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "media/font_references.h"
#include "media/text_card.h"
#include "platform/app_storage.h"
#include "state/app_services.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/cards/card_alignments.h"
#include "ui/cards/card_anchor_grid.h"
#include "ui/cards/card_designer_blocks.h"
#include "ui/cards/card_designer_context.h"
#include "ui/cards/card_designer_rows.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/emoji_sheet.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/selection_marks.h"
#include "widgets/text_label.h"

namespace tolvara {

namespace {

using BlockChange = std::function<void(CardTextBlock&)>;

// Changes the block at `index` of the design current when the change is made.
void editBlock(CardDesignerContext& context, std::size_t index, const BlockChange& change) {
  context.edit([index, change](const CardDesign& design) {
    return design.withBlock(static_cast<long>(index), [&change](const CardTextBlock& block) {
      CardTextBlock changed = block;
      change(changed);
      return changed;
    });
  });
}

void rebuild(CardDesignerContext& context) {
  if (context.rebuild) context.rebuild();
}

// A new block list as one step, then the selection that goes with it.
void applyBlocks(CardDesignerContext& context, std::vector<CardTextBlock> blocks, int selected) {
  const std::optional<CardDesign>& current = context.current();
  if (!current) return;
  context.apply(current->copyWith({.blocks = std::move(blocks)}));
  context.setBlock(selected);
  rebuild(context);
}

QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString weightText(double value) {
  return QString::number(nearestCardWeight(value));
}

QString letterSpacingText(double value) {
  return QString::number(std::lround(value * 100));
}

QString twoDecimalsText(double value) {
  return QString::number(value, 'f', 2);
}

QString mostLinesText(double value) {
  const long lines = std::lround(value);
  return lines == 0 ? QStringLiteral("Any") : QString::number(lines);
}

void addBlockChips(CardDesignerContext& context, const CardDesign& design,
                   std::optional<std::size_t> selected, QVBoxLayout* column,
                   std::vector<QPointer<OptionPill>>& chips) {
  auto* wrap = new QWidget;
  auto* flow = new FlowLayout(wrap, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < design.blocks.size(); ++i) {
    const CardTextBlock& block = design.blocks[i];
    auto* chip =
        new OptionPill(cardBlockName(design, i), selected == i,
                       block.visible ? std::nullopt : std::optional(TlIcon::notAllowed), {}, wrap);
    chip->setObjectName(QStringLiteral("card-block-%1").arg(i));
    QObject::connect(chip, &QAbstractButton::clicked, chip, [&context, i] {
      context.setBlock(static_cast<int>(i));
      rebuild(context);
    });
    flow->addWidget(chip);
    chips.push_back(chip);
  }
  auto* add = makeTextButton(QStringLiteral("Add"), TlIcon::add, wrap);
  add->setObjectName(QStringLiteral("card-block-add"));
  add->setToolTip(QStringLiteral("Add a text block"));
  // The stored design keeps at most this many blocks; one more would be lost when it is read.
  add->setEnabled(design.blocks.size() < kMaxCardBlocks);
  auto* menu = new QMenu(add);
  menu->setObjectName(QStringLiteral("card-block-add-menu"));
  for (CardBlockRole role : cardBlockRolesOffered(context.kind)) {
    QAction* action = menu->addAction(fromView(enumLabel(role)));
    action->setObjectName(QStringLiteral("card-block-add-") + fromView(enumName(role)));
    QObject::connect(action, &QAction::triggered, add, [&context, role] {
      const std::optional<CardDesign>& current = context.current();
      if (!current || current->blocks.size() >= kMaxCardBlocks) return;
      std::vector<CardTextBlock> blocks = current->blocks;
      blocks.push_back(newCardBlock(*current, role));
      applyBlocks(context, std::move(blocks), static_cast<int>(current->blocks.size()));
    });
  }
  add->setMenu(menu);
  // The word "Add" says there is a list; no arrow hangs under it.
  add->setStyleSheet(QStringLiteral("QPushButton::menu-indicator { image: none; width: 0; }"));
  flow->addWidget(add);
  column->addWidget(wrap);
}

// The words of a block of its own, with the emoji button beside the field.
void addWordsField(CardDesignerContext& context, const CardTextBlock& block, std::size_t index,
                   QPointer<OptionPill> chip, QVBoxLayout* column) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("card-block-words-%1").arg(index));
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 8, 0, 0);
  rows->setSpacing(4);
  rows->addWidget(makeTextLabel(QStringLiteral("Words"), currentTheme().text.labelMedium,
                                currentTheme().tl.textMuted, box));
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  auto* field = new QPlainTextEdit(box);
  field->setObjectName(QStringLiteral("card-block-text-%1").arg(index));
  field->setAccessibleName(QStringLiteral("Words"));
  field->setTabChangesFocus(true);
  field->setPlainText(QString::fromStdString(block.text));
  field->moveCursor(QTextCursor::End);
  // One to three lines.
  const int lineHeight = field->fontMetrics().lineSpacing();
  field->setFixedHeight(3 * lineHeight + 2 * static_cast<int>(field->document()->documentMargin()) +
                        2 * field->frameWidth());
  EmojiTargetField::attach(field);
  QObject::connect(field, &QPlainTextEdit::textChanged, field, [&context, field, index, chip] {
    const std::string words = field->toPlainText().toStdString();
    editBlock(context, index, [words](CardTextBlock& b) { b.text = words; });
    // The chip is named by these words; it follows without rebuilding the field being typed in.
    const std::optional<CardDesign>& current = context.current();
    if (chip && current) {
      chip->setText(cardBlockName(*current, index));
      chip->updateGeometry();
    }
  });
  line->addWidget(field, 1);
  auto* emoji =
      new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"), 36, box);
  emoji->setObjectName(QStringLiteral("card-block-emoji-%1").arg(index));
  QObject::connect(emoji, &QAbstractButton::clicked, emoji,
                   [&context, emoji, field] { toggleEmojiPanel(context.services, emoji, field); });
  line->addWidget(emoji, 0, Qt::AlignTop);
  rows->addLayout(line);
  column->addWidget(box);
}

// The font button, and the warning that shows once the check says a custom font is missing.
void addFontRows(CardDesignerContext& context, const CardTextBlock& block, std::size_t index,
                 QVBoxLayout* column) {
  const QString builtIn = QString::fromStdString(textCardFontLabel(block.font));
  if (!context.pickFont && !block.customFont) return;
  addCardSectionLabel(column, QStringLiteral("Font"));
  if (context.pickFont) {
    const QString label =
        block.customFont ? QString::fromStdString(block.customFont->family) : builtIn;
    auto* button = makeOutlinedButton(label, TlIcon::title);
    button->setObjectName(QStringLiteral("card-block-font"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setToolTip(label);
    // One line: a long family name is cut with an ellipsis.
    button->setMinimumWidth(0);
    button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, 300));
    QPointer<QPushButton> guard(button);
    QObject::connect(
        button, &QPushButton::clicked, button, [&context, button, guard, block, index] {
          context.pickFont(button, block,
                           [&context, guard, index](TextCardFont font,
                                                    std::optional<CaptionFontReference> custom) {
                             if (!guard) return;
                             editBlock(context, index, [font, custom](CardTextBlock& b) {
                               if (custom) {
                                 b.customFont = custom;
                               } else {
                                 b.font = font;
                                 b.customFont.reset();
                               }
                             });
                             rebuild(context);
                           });
        });
    column->addWidget(button);
  }
  if (!block.customFont) return;
  auto* warning = new QWidget;
  warning->setObjectName(QStringLiteral("card-block-font-missing"));
  auto* rows = new QVBoxLayout(warning);
  rows->setContentsMargins(0, 8, 0, 0);
  rows->setSpacing(4);
  const QString family = QString::fromStdString(block.customFont->family);
  rows->addWidget(makeTextLabel(family + QStringLiteral(" is not on this device, so ") + builtIn +
                                    QStringLiteral(" is drawn instead."),
                                currentTheme().text.bodySmall, currentTheme().tl.warning, warning));
  if (context.missingFontButton) {
    if (QWidget* download = context.missingFontButton(warning, *block.customFont))
      rows->addWidget(download, 0, Qt::AlignLeft);
  }
  // Shown only once the check has answered that the font is missing, never while it runs.
  warning->hide();
  column->addWidget(warning);
  auto* watcher = new QFutureWatcher<bool>(warning);
  QObject::connect(watcher, &QFutureWatcher<bool>::finished, warning,
                   [watcher, warning] { warning->setVisible(!watcher->result()); });
  watcher->setFuture(
      CaptionFonts::instance().prepare(context.services.storage()->root(), *block.customFont));
}

std::vector<CardChip> alignmentChips(CardDesignerContext& context, std::size_t index,
                                     TextCardAlignment current) {
  std::vector<CardChip> chips;
  for (const CardAlignmentChoice& choice : kCardAlignmentChoices) {
    const TextCardAlignment value = choice.alignment;
    chips.push_back({QStringLiteral("card-block-alignment-") + fromView(enumName(value)),
                     QString::fromUtf8(choice.label), value == current,
                     [&context, index, value] {
                       editBlock(context, index,
                                 [value](CardTextBlock& b) { b.alignment = value; });
                       rebuild(context);
                     },
                     choice.icon, QString::fromUtf8(choice.description)});
  }
  return chips;
}

// A chip that turns a flag of the block on and off.
OptionPill* addFlagChip(CardDesignerContext& context, std::size_t index, QWidget* wrap,
                        const QString& label, const QString& key, bool value,
                        bool CardTextBlock::*flag) {
  auto* chip = new OptionPill(label, value, std::nullopt, {}, wrap);
  chip->setObjectName(key);
  QObject::connect(chip, &QAbstractButton::clicked, chip, [&context, index, chip, flag] {
    const bool on = !chip->selected();
    editBlock(context, index, [on, flag](CardTextBlock& b) { b.*flag = on; });
    chip->setSelected(on);
  });
  wrap->layout()->addWidget(chip);
  return chip;
}

void addStyleRows(CardDesignerContext& context, const CardTextBlock& block, std::size_t index,
                  QVBoxLayout* column) {
  const auto slide = [&context, index](double CardTextBlock::*field, int decimals) {
    return [&context, index, field, decimals](double v) {
      editBlock(context, index,
                [v, field, decimals](CardTextBlock& b) { b.*field = roundedTo(v, decimals); });
    };
  };
  addCardSlider(column,
                {QStringLiteral("Size"), block.size, 12, 320, 1, pixelsText,
                 QStringLiteral("card-block-size")},
                slide(&CardTextBlock::size, 0));
  addCardSwitch(
      column, QStringLiteral("Shrink to fit"), block.autoFit,
      [&context, index](bool on) {
        editBlock(context, index, [on](CardTextBlock& b) { b.autoFit = on; });
      },
      QStringLiteral("Long words get smaller instead of being cut."),
      QStringLiteral("card-block-autofit"));
  addCardSlider(column,
                {QStringLiteral("Weight"), static_cast<double>(block.weight), 100, 900, 1,
                 weightText, QStringLiteral("card-block-weight")},
                [&context, index](double v) {
                  const int weight = nearestCardWeight(v);
                  editBlock(context, index, [weight](CardTextBlock& b) { b.weight = weight; });
                });
  auto* flags = new QWidget;
  auto* flow = new FlowLayout(flags, 4, 4);
  flow->setContentsMargins(0, 8, 0, 0);
  addFlagChip(context, index, flags, QStringLiteral("Italic"), QStringLiteral("card-block-italic"),
              block.italic, &CardTextBlock::italic);
  addFlagChip(context, index, flags, QStringLiteral("Capitals"),
              QStringLiteral("card-block-uppercase"), block.uppercase, &CardTextBlock::uppercase);
  column->addWidget(flags);
  addCardSlider(
      column,
      {QStringLiteral("Letter spacing"), block.letterSpacing, -0.1, 0.5, 0.01, letterSpacingText},
      slide(&CardTextBlock::letterSpacing, 2));
  addCardSlider(column,
                {QStringLiteral("Line height"), block.lineHeight, 0.8, 2.5, 0.01, twoDecimalsText},
                slide(&CardTextBlock::lineHeight, 2));
  addCardSectionLabel(column, QStringLiteral("Alignment"));
  addCardChips(column, alignmentChips(context, index, block.alignment));
  addCardSectionLabel(column, QStringLiteral("Colour"));
  addCardColorWithOpacity(column, QStringLiteral("Words"), block.color,
                          [&context, index](std::uint32_t argb) {
                            editBlock(context, index, [argb](CardTextBlock& b) { b.color = argb; });
                          });
  addCardSectionLabel(column, QStringLiteral("Outline"));
  addCardSlider(column,
                {QStringLiteral("Width"), block.outlineWidth, 0, 24, 1, pixelsText,
                 QStringLiteral("card-block-outline")},
                slide(&CardTextBlock::outlineWidth, 0));
  addCardColor(column, QStringLiteral("Colour"), block.outlineColor,
               [&context, index](std::uint32_t argb) {
                 editBlock(context, index, [argb](CardTextBlock& b) { b.outlineColor = argb; });
               });
  addCardSectionLabel(column, QStringLiteral("Shadow"));
  addCardSlider(column,
                {QStringLiteral("Softness"), block.shadowBlur, 0, 60, 1, pixelsText,
                 QStringLiteral("card-block-shadow")},
                slide(&CardTextBlock::shadowBlur, 0));
  addCardSlider(column, {QStringLiteral("Drop"), block.shadowOffsetY, -40, 40, 1, pixelsText},
                slide(&CardTextBlock::shadowOffsetY, 0));
  addCardColorWithOpacity(
      column, QStringLiteral("Shadow"), block.shadowColor, [&context, index](std::uint32_t argb) {
        editBlock(context, index, [argb](CardTextBlock& b) { b.shadowColor = argb; });
      });
  addCardSectionLabel(column, QStringLiteral("Room"));
  addCardSlider(
      column,
      {QStringLiteral("Most lines"), static_cast<double>(block.maxLines), 0, 20, 1, mostLinesText},
      [&context, index](double v) {
        const int lines = static_cast<int>(std::lround(v));
        editBlock(context, index, [lines](CardTextBlock& b) { b.maxLines = lines; });
      });
  addCardSlider(column,
                {QStringLiteral("Most height"), block.maxHeight, 0.05, 1, 0.01, percentText},
                slide(&CardTextBlock::maxHeight, 2));
  addCardSlider(column, {QStringLiteral("Gap above"), block.gapBefore, 0, 200, 1, pixelsText},
                slide(&CardTextBlock::gapBefore, 0));
}

void addOrderButtons(CardDesignerContext& context, const CardDesign& design, std::size_t index,
                     QVBoxLayout* column) {
  column->addSpacing(8);
  auto* wrap = new QWidget;
  auto* flow = new FlowLayout(wrap, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  const int at = static_cast<int>(index);
  auto* earlier = makeOutlinedButton(QStringLiteral("Earlier"), TlIcon::arrowUp, wrap);
  earlier->setObjectName(QStringLiteral("card-block-earlier"));
  earlier->setEnabled(index > 0);
  QObject::connect(earlier, &QPushButton::clicked, earlier, [&context, index, at] {
    const std::optional<CardDesign>& current = context.current();
    if (!current) return;
    applyBlocks(context, cardBlocksMoved(current->blocks, index, -1), at - 1);
  });
  auto* later = makeOutlinedButton(QStringLiteral("Later"), TlIcon::arrowDown, wrap);
  later->setObjectName(QStringLiteral("card-block-later"));
  later->setEnabled(index + 1 < design.blocks.size());
  QObject::connect(later, &QPushButton::clicked, later, [&context, index, at] {
    const std::optional<CardDesign>& current = context.current();
    if (!current) return;
    applyBlocks(context, cardBlocksMoved(current->blocks, index, 1), at + 1);
  });
  auto* remove = makeTextButton(QStringLiteral("Remove"), std::nullopt, wrap);
  remove->setObjectName(QStringLiteral("card-block-remove"));
  remove->setProperty("tlTone", QStringLiteral("danger"));
  onThemeChange(remove,
                [remove] { remove->setIcon(iconOf(TlIcon::clear, 18, currentTheme().tl.danger)); });
  QObject::connect(remove, &QPushButton::clicked, remove, [&context, index, at] {
    const std::optional<CardDesign>& current = context.current();
    if (!current || index >= current->blocks.size()) return;
    std::vector<CardTextBlock> blocks = current->blocks;
    blocks.erase(blocks.begin() + static_cast<long>(index));
    applyBlocks(context, std::move(blocks), std::max(at - 1, 0));
  });
  flow->addWidget(earlier);
  flow->addWidget(later);
  flow->addWidget(remove);
  column->addWidget(wrap);
}

QString layoutElementLabel(const CardDesignerContext& context, const CardDesign& design,
                           int element) {
  if (element == kLayoutCover)
    return context.kind == CardKind::text ? QStringLiteral("Photo") : QStringLiteral("Cover");
  if (element == kLayoutWaveform) return QStringLiteral("Waveform");
  return cardBlockName(design, static_cast<std::size_t>(element));
}

using PlacementChange = std::function<void(CardPlacement&)>;

// Writes the element's anchor, offsets and width together, from the design current now.
void editPlacement(CardDesignerContext& context, int element, const PlacementChange& change) {
  context.edit([element, change](const CardDesign& design) {
    CardPlacement placement = cardPlacementOf(design, element);
    change(placement);
    return withCardPlacement(design, element, placement);
  });
}

void addPlacementRows(CardDesignerContext& context, const CardDesign& design, int placed,
                      QVBoxLayout* column) {
  addCardSectionLabel(column, QStringLiteral("Place"));
  std::vector<CardChip> chips;
  for (int element : cardLayoutElements(design)) {
    chips.push_back({QStringLiteral("card-layout-element-%1").arg(element),
                     layoutElementLabel(context, design, element), element == placed,
                     [&context, element] {
                       context.setLayoutElement(element);
                       rebuild(context);
                     }});
  }
  addCardChips(column, chips);
  const CardPlacement placement = cardPlacementOf(design, placed);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 12, 0, 4);
  line->setSpacing(16);
  line->addWidget(new CardAnchorGrid(
                      placement.anchor,
                      [&context, placed](CardAnchor anchor) {
                        editPlacement(context, placed,
                                      [anchor](CardPlacement& p) { p.anchor = anchor; });
                        rebuild(context);
                      },
                      row),
                  0, Qt::AlignTop);
  line->addWidget(makeTextLabel(placed >= 0 ? QStringLiteral("Blocks at the same spot stack in "
                                                             "their order. Change it in Text.")
                                            : QStringLiteral("Where it sits in the card."),
                                currentTheme().text.bodySmall, currentTheme().tl.textMuted, row),
                  1, Qt::AlignVCenter);
  column->addWidget(row);
  addCardSlider(column,
                {QStringLiteral("Across"), placement.offsetX, -1, 1, 0.01, percentText,
                 QStringLiteral("card-layout-x")},
                [&context, placed](double v) {
                  editPlacement(context, placed,
                                [v](CardPlacement& p) { p.offsetX = roundedTo(v); });
                });
  addCardSlider(column,
                {QStringLiteral("Down"), placement.offsetY, -1, 1, 0.01, percentText,
                 QStringLiteral("card-layout-y")},
                [&context, placed](double v) {
                  editPlacement(context, placed,
                                [v](CardPlacement& p) { p.offsetY = roundedTo(v); });
                });
  if (placement.width) {
    addCardSlider(column,
                  {QStringLiteral("Width"), *placement.width, placed >= 0 ? 0.2 : 0.1, 1, 0.01,
                   percentText, QStringLiteral("card-layout-width")},
                  [&context, placed](double v) {
                    editPlacement(context, placed,
                                  [v](CardPlacement& p) { p.width = roundedTo(v); });
                  });
  }
}

bool hasRole(const CardDesign& design, CardBlockRole role) {
  return std::any_of(design.blocks.begin(), design.blocks.end(),
                     [role](const CardTextBlock& b) { return b.role == role; });
}

}  // namespace

void addTextControls(CardDesignerContext& context, const CardDesign& design, QVBoxLayout* column) {
  addCardSectionLabel(column, QStringLiteral("Text blocks"));
  const std::optional<std::size_t> selected = selectedCardBlock(design, context.block());
  std::vector<QPointer<OptionPill>> chips;
  addBlockChips(context, design, selected, column, chips);
  if (!selected) return;
  const std::size_t index = *selected;
  const CardTextBlock& block = design.blocks[index];
  column->addSpacing(8);
  addCardSwitch(
      column, QStringLiteral("Show this block"), block.visible,
      [&context, index](bool visible) {
        editBlock(context, index, [visible](CardTextBlock& b) { b.visible = visible; });
        rebuild(context);
      },
      {}, QStringLiteral("card-block-visible"));
  if (block.role == CardBlockRole::custom)
    addWordsField(context, block, index, chips[index], column);
  addFontRows(context, block, index, column);
  addStyleRows(context, block, index, column);
  addOrderButtons(context, design, index, column);
}

void addLayoutControls(CardDesignerContext& context, const CardDesign& design,
                       QVBoxLayout* column) {
  addCardSectionLabel(column, QStringLiteral("Margin"));
  addCardSlider(column,
                {QStringLiteral("Margin"), design.margin, 0, 240, 1, pixelsText,
                 QStringLiteral("card-margin")},
                [&context](double v) {
                  context.edit([v](CardDesign d) {
                    d.margin = roundedTo(v, 0);
                    return d;
                  });
                });
  column->addSpacing(4);
  addCardMutedLine(column, QStringLiteral("Room around everything. Full-screen stories also keep "
                                          "clear of the network's buttons."));
  if (context.kind == CardKind::text) {
    addCardSwitch(
        column, QStringLiteral("Keep the words and handle clear of the pictures"),
        design.placeWords || design.placeHandle,
        [&context](bool on) {
          context.edit([on](CardDesign d) {
            d.placeWords = on && hasRole(d, CardBlockRole::postText);
            d.placeHandle = on && hasRole(d, CardBlockRole::handle);
            return d;
          });
          // Without a words or handle block the switch stays off.
          rebuild(context);
        },
        QStringLiteral("On: the words and the handle go where no picture or other text is (set "
                       "by Top, Middle, Bottom and the handle's place in the text card editor). "
                       "Off: they stay where their place and offsets put them."),
        QStringLiteral("card-place-clear"));
  }
  const std::optional<int> placed = placedCardLayoutElement(design, context.layoutElement());
  if (placed) addPlacementRows(context, design, *placed, column);
}

}  // namespace tolvara
