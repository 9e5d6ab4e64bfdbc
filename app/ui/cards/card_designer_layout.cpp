// The card designer's panes: the preview, the group chips, the controls of each group, the
// template tiles with their presets, and the header and footer that follow the steps.
#include "ui/cards/card_designer_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "adapters/adapter_registry.h"
#include "media/audio_duration_text.h"
#include "media/audio_plan.h"
#include "media/card_templates.h"
#include "media/text_card.h"
#include "media/text_card_style.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/looks_from_settings.h"
#include "state/providers.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/sound_renditions.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/cards/card_designer_parts.h"
#include "ui/cards/card_look.h"
#include "ui/cards/card_presets.h"
#include "ui/cards/font_download_prompts.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/cards/stored_setting_toast.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/enum_names.h"
#include "util/whitespace.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/host_window.h"
#include "widgets/layout_clearing.h"
#include "widgets/selection_marks.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

using namespace card_designer_parts;  // the sheet's shared small helpers

namespace {

constexpr int kWideFrom = 760;
constexpr int kPreviewMaxHeight = 420;
constexpr int kTileWidth = 132;

const CardDesignerGroup kGroups[] = {CardDesignerGroup::templates, CardDesignerGroup::background,
                                     CardDesignerGroup::cover,     CardDesignerGroup::waveform,
                                     CardDesignerGroup::text,      CardDesignerGroup::layout};

QString groupName(CardDesignerGroup group) {
  switch (group) {
    case CardDesignerGroup::templates:
      return QStringLiteral("template");
    case CardDesignerGroup::background:
      return QStringLiteral("background");
    case CardDesignerGroup::cover:
      return QStringLiteral("cover");
    case CardDesignerGroup::waveform:
      return QStringLiteral("waveform");
    case CardDesignerGroup::text:
      return QStringLiteral("text");
    case CardDesignerGroup::layout:
      return QStringLiteral("layout");
  }
  return {};
}

TlIcon groupIcon(CardDesignerGroup group) {
  switch (group) {
    case CardDesignerGroup::templates:
      return TlIcon::palette;
    case CardDesignerGroup::background:
      return TlIcon::image;
    case CardDesignerGroup::cover:
      return TlIcon::photo;
    case CardDesignerGroup::waveform:
      return TlIcon::music;
    case CardDesignerGroup::text:
      return TlIcon::title;
    case CardDesignerGroup::layout:
      return TlIcon::squareShape;
  }
  return TlIcon::palette;
}

QString frameName(CardDesignerFrame frame) {
  switch (frame) {
    case CardDesignerFrame::square:
      return QStringLiteral("square");
    case CardDesignerFrame::portrait:
      return QStringLiteral("portrait");
    case CardDesignerFrame::story:
      return QStringLiteral("story");
    case CardDesignerFrame::landscape:
      return QStringLiteral("landscape");
  }
  return {};
}

// The classic tile's thumbnail: the mark on black, in the classic card's shape.
class ClassicThumbnail : public QWidget {
 public:
  explicit ClassicThumbnail(int width, QWidget* parent) : QWidget(parent) {
    setFixedSize(width, static_cast<int>(std::lround(width / 0.8)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double radius = Radii::circular(10);
    path.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(path, Qt::black);
    QFont font(QStringLiteral("Bricolage"));
    font.setPixelSize(13);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("TOLVARA"));
  }
};

}  // namespace

// A template (or the classic card) to start from: thumbnail, name and description.
class CardTemplateTile : public QAbstractButton {
 public:
  CardTemplateTile(const QString& name, const QString& description, QWidget* thumbnail,
                   QWidget* parent)
      : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kTileWidth);
    setAccessibleName(name);
    const Theme& theme = currentTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    thumbnail->setParent(this);
    thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(thumbnail, 0, Qt::AlignHCenter);
    auto* title = makeTextLabel(QString(), theme.text.labelLarge, theme.tl.text, this);
    title->setWordWrap(false);
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, kTileWidth - 8));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title);
    TextStyle small = theme.text.bodySmall;
    small.size = 11;
    auto* about = makeTextLabel(description, small, theme.tl.textMuted, this);
    about->setFixedWidth(kTileWidth - 8);
    about->setMaximumHeight(about->fontMetrics().lineSpacing() * 2 + 2);
    about->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(about);
    badge_ = new SelectionCheckBadge(18, this);
    badge_->hide();
  }
  void setSelected(bool selected) {
    setChecked(selected);
    badge_->setVisible(selected);
    update();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QAbstractButton::resizeEvent(event);
    badge_->move(width() - 18 - 6, 6);
  }
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = Radii::circular(14);
    const bool selected = isChecked();
    const double pen = selected ? 2 : 1;
    p.setPen(QPen(selected ? tl.accent : tl.border, pen));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), radius,
                      radius);
    // Inside the edge, so it shows on the chosen tile's accent edge as well.
    if (hasFocus()) paintFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), radius - 3);
  }
  void nextCheckState() override {}

 private:
  SelectionCheckBadge* badge_;
};

// ---- Layout ---------------------------------------------------------------------------------

void CardDesignerSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeFooter();
  const bool wide = width() >= kWideFrom;
  // Built at the first size it is given, so the thumbnails are not drawn twice.
  if (built_ && wide == wide_) return;
  built_ = true;
  wide_ = wide;
  buildBody();
}

void CardDesignerSheet::buildBody() {
  while (QLayoutItem* item = bodyColumn_->takeAt(0)) {
    retireWidget(item->widget());
    delete item;
  }
  view_ = nullptr;
  classicBox_ = nullptr;
  classicNote_ = nullptr;
  frameChips_.clear();
  tiles_.clear();
  presetsBox_ = nullptr;
  savePreset_ = nullptr;
  controlsContent_ = nullptr;

  auto* holder = new QWidget(body_);
  bodyColumn_->addWidget(holder);
  if (wide_) {
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = makeSheetScroll(holder, QStringLiteral("card-designer-preview-column"));
    left->setFixedWidth(340);
    auto* pane = buildPreviewPane(left);
    pane->setContentsMargins(24, 8, 12, 16);
    left->setWidget(pane);
    row->addWidget(left);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    auto* chips = buildGroupChips(holder);
    chips->setContentsMargins(12, 8, 24, 0);
    right->addWidget(chips);
    controlsScroll_ = makeSheetScroll(holder, QStringLiteral("card-designer-controls"));
    controlsHost_ = new QWidget(controlsScroll_);
    controls_ = new QVBoxLayout(controlsHost_);
    controls_->setContentsMargins(12, 8, 24, 16);
    controls_->setSpacing(0);
    controlsScroll_->setWidget(controlsHost_);
    right->addWidget(controlsScroll_, 1);
    row->addLayout(right, 1);
  } else {
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    controlsScroll_ = makeSheetScroll(holder, QStringLiteral("card-designer-controls"));
    auto* column = new QWidget(controlsScroll_);
    auto* inner = new QVBoxLayout(column);
    inner->setContentsMargins(16, 8, 16, 16);
    inner->setSpacing(0);
    inner->addWidget(buildPreviewPane(column));
    inner->addSpacing(12);
    inner->addWidget(buildGroupChips(column));
    inner->addSpacing(12);
    controlsHost_ = new QWidget(column);
    controls_ = new QVBoxLayout(controlsHost_);
    controls_->setContentsMargins(0, 0, 0, 0);
    controls_->setSpacing(0);
    inner->addWidget(controlsHost_);
    inner->addStretch(1);
    controlsScroll_->setWidget(column);
    outer->addWidget(controlsScroll_);
  }
  refreshPreview();
  rebuildControls();
}

QWidget* CardDesignerSheet::buildPreviewPane(QWidget* parent) {
  auto* pane = new QWidget(parent);
  pane->setObjectName(QStringLiteral("card-designer-preview-pane"));
  previewColumn_ = new QVBoxLayout(pane);
  previewColumn_->setSpacing(0);
  previewColumn_->setContentsMargins(0, 0, 0, 0);
  // The classic card is drawn as it goes out, with a line about it; the designed card's view is
  // made when there first is a design (refreshPreview).
  auto* classic = new CardDesignView(services_, classicRequest(), 180, pane);
  classic->setObjectName(QStringLiteral("card-designer-classic-preview"));
  classic->setAccessibleName(kind_ == CardKind::text ? QStringLiteral("The classic TOLVARA card")
                                                     : QStringLiteral("The classic audio card"));
  classic->setMaximumPictureHeight(kPreviewMaxHeight);
  classic->setCornerRadius(14);
  classic->setOutlined(true);
  classicBox_ = classic;
  previewColumn_->addWidget(classic);
  classicNote_ = mutedLine(
      kind_ == CardKind::text
          ? QStringLiteral("The classic TOLVARA card. Pick a template to design your own.")
          : QStringLiteral("The classic audio card. Pick a template to design your own."),
      pane);
  classicNote_->setObjectName(QStringLiteral("card-designer-classic-note"));
  classicNote_->setAlignment(Qt::AlignHCenter);
  previewColumn_->addSpacing(8);
  previewColumn_->addWidget(classicNote_);
  previewColumn_->addSpacing(8);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(4);
  chips->addStretch(1);
  for (const CardDesignerFrame frame : {CardDesignerFrame::square, CardDesignerFrame::portrait,
                                        CardDesignerFrame::story, CardDesignerFrame::landscape}) {
    if (frame == CardDesignerFrame::landscape && kind_ != CardKind::audio) continue;
    auto* chip =
        new OptionPill(cardDesignerFrameLabel(frame), frame == frame_, std::nullopt, {}, pane);
    chip->setObjectName(QStringLiteral("card-designer-frame-") + frameName(frame));
    chip->setProperty("frame", static_cast<int>(frame));
    connect(chip, &QAbstractButton::clicked, this, [this, frame] { setFrame(frame); });
    frameChips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  previewColumn_->addLayout(chips);
  previewColumn_->addSpacing(4);
  const Theme& theme = currentTheme();
  auto* caption = makeTextLabel(
      QStringLiteral("Drawn exactly as it is saved. Each network gets it at its own size."),
      theme.text.bodySmall, theme.tl.textMuted, pane);
  caption->setAlignment(Qt::AlignHCenter);
  previewColumn_->addWidget(caption);
  previewColumn_->addStretch(1);
  return pane;
}

QWidget* CardDesignerSheet::buildGroupChips(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("card-designer-groups"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* row = new QWidget(scroll);
  chipsRow_ = new QHBoxLayout(row);
  chipsRow_->setContentsMargins(0, 0, 0, 0);
  chipsRow_->setSpacing(6);
  scroll->setWidget(row);
  refreshGroupChips();
  scroll->setFixedHeight(row->sizeHint().height() + 4);
  return scroll;
}

void CardDesignerSheet::refreshGroupChips() {
  if (!chipsRow_) return;
  QWidget* row = chipsRow_->parentWidget();
  while (QLayoutItem* item = chipsRow_->takeAt(0)) {
    retireWidget(item->widget());
    delete item;
  }
  for (const CardDesignerGroup group : kGroups) {
    const bool selected = group == group_;
    auto* chip =
        new OptionPill(cardDesignerGroupLabel(group), selected,
                       selected ? std::nullopt : std::optional<TlIcon>(groupIcon(group)), {}, row);
    chip->setObjectName(QStringLiteral("card-designer-group-") + groupName(group));
    connect(chip, &QAbstractButton::clicked, this, [this, group] { setGroup(group); });
    chipsRow_->addWidget(chip);
  }
  chipsRow_->addStretch(1);
}

void CardDesignerSheet::openPhotoSheet(QWidget* parent) {
  // The card of the frame's network when the post goes there, else the first card of the post,
  // else a card for the frame's network with the post's words.
  const auto& previews = services_.composer()->previews()->previews();
  const std::string network = cardDesignerFrameNetwork(frame_);
  const TargetPreview* shown = nullptr;
  for (const auto& p : previews)
    if (textCardOfPreview(p) && (!shown || p.account.platformId == network)) {
      shown = &p;
      if (p.account.platformId == network) break;
    }
  CardLook look;
  if (shown) {
    look = cardLookOfPreview(services_, *shown);
  } else {
    const auto registry = services_.registry();
    auto descriptor = registry ? registry->descriptor(network) : std::nullopt;
    if (!descriptor && registry) descriptor = registry->descriptor("instagram");
    if (!descriptor) return;
    look.descriptor = *descriptor;
    look.words = QString::fromStdString(services_.composer()->notifier()->state().joinedParts());
  }
  QTimer::singleShot(0, this, [this, parent = QPointer<QWidget>(parent), look] {
    if (parent) showCardBackgroundSheet(parent->window(), services_, look);
  });
}

void CardDesignerSheet::scheduleControlsRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // Later, never under the control whose signal asked for it.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    rebuildControls();
  });
}

void CardDesignerSheet::rebuildControls() {
  if (!controls_) return;
  const int scrolled = controlsScroll_ ? controlsScroll_->verticalScrollBar()->value() : 0;
  QWidget* focus = QApplication::focusWidget();
  const QString focused = focus && controlsContent_ && controlsContent_->isAncestorOf(focus)
                              ? focus->objectName()
                              : QString();
  retireWidget(controlsContent_);
  tiles_.clear();
  presetsBox_ = nullptr;
  savePreset_ = nullptr;
  controlsContent_ = new QWidget(controlsHost_);
  controlsContent_->setObjectName(QStringLiteral("card-designer-group-controls"));
  auto* column = new QVBoxLayout(controlsContent_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  controls_->addWidget(controlsContent_);
  if (group_ == CardDesignerGroup::templates) {
    addTemplateControls();
  } else if (!current()) {
    addNeedsDesignPanel();
  } else {
    const CardDesign design = *current();
    switch (group_) {
      case CardDesignerGroup::background:
        addBackgroundControls(*context_, design, column);
        break;
      case CardDesignerGroup::cover:
        addCoverControls(*context_, design, column);
        break;
      case CardDesignerGroup::waveform:
        addWaveformControls(*context_, design, column);
        break;
      case CardDesignerGroup::text:
        addTextControls(*context_, design, column);
        break;
      case CardDesignerGroup::layout:
        addLayoutControls(*context_, design, column);
        break;
      case CardDesignerGroup::templates:
        break;
    }
  }
  column->addStretch(1);
  if (controlsScroll_) {
    controlsHost_->adjustSize();
    controlsScroll_->verticalScrollBar()->setValue(scrolled);
  }
  // The body is made at the sheet's first size and its controls again for each group, after the
  // footer: Tab meets them between the header and the footer, in the order they were made.
  placeFocusChainAfter(redo_, body_);
  if (!focused.isEmpty()) {
    if (auto* again = controlsContent_->findChild<QWidget*>(focused)) again->setFocus();
  }
}

void CardDesignerSheet::addNeedsDesignPanel() {
  auto* column = static_cast<QVBoxLayout*>(controlsContent_->layout());
  column->addSpacing(16);
  column->addWidget(
      mutedLine(QStringLiteral("The classic card has no layers to edit."), controlsContent_));
  column->addSpacing(8);
  const CardTemplate& first = kCardTemplates().front();
  auto* start = makeOutlinedButton(QStringLiteral("Start from ") + qText(first.label),
                                   TlIcon::palette, controlsContent_);
  start->setObjectName(QStringLiteral("card-designer-start"));
  connect(start, &QPushButton::clicked, this, [this] {
    apply(kCardTemplates().front().design(kind_));
    setGroup(CardDesignerGroup::background);
  });
  column->addWidget(start, 0, Qt::AlignLeft);
  column->addSpacing(16);
}

QSize CardDesignerSheet::thumbnailSize() const {
  const QSize frame = cardDesignerFrameSize(frame_);
  return {static_cast<int>(std::lround(frame.width() / 4.0)),
          static_cast<int>(std::lround(frame.height() / 4.0))};
}

void CardDesignerSheet::addTemplateControls() {
  const Theme& theme = currentTheme();
  auto* column = static_cast<QVBoxLayout*>(controlsContent_->layout());
  column->addWidget(makeTextLabel(QStringLiteral("Templates"), theme.text.titleSmall, theme.tl.text,
                                  controlsContent_));
  column->addWidget(
      mutedLine(QStringLiteral("Start from one, then change anything."), controlsContent_));
  column->addSpacing(8);
  auto* wrap = new QWidget(controlsContent_);
  auto* flow = new FlowLayout(wrap, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  const int thumbWidth = kTileWidth - 8;

  auto* classicThumb = new ClassicThumbnail(thumbWidth, wrap);
  auto* classic =
      new CardTemplateTile(QStringLiteral("Classic"),
                           kind_ == CardKind::text ? QStringLiteral("The TOLVARA card")
                                                   : QStringLiteral("The TOLVARA audio card"),
                           classicThumb, wrap);
  classic->setObjectName(QStringLiteral("card-template-classic"));
  connect(classic, &QAbstractButton::clicked, this, [this] { apply(std::nullopt); });
  flow->addWidget(classic);
  tiles_.push_back({std::nullopt, classic, nullptr});

  for (const CardTemplate& t : kCardTemplates()) {
    CardPreviewRequest thumb = request(t.design(kind_));
    thumb.size = thumbnailSize();
    auto* view = new CardDesignView(services_, thumb, 0, wrap);
    view->setCornerRadius(10);
    view->setFixedSize(thumbWidth,
                       static_cast<int>(std::lround(thumbWidth * thumb.size.height() /
                                                    static_cast<double>(thumb.size.width()))));
    auto* tile = new CardTemplateTile(qText(t.label), qText(t.description), view, wrap);
    tile->setObjectName(QStringLiteral("card-template-") + qText(t.id));
    const std::string id = t.id;
    connect(tile, &QAbstractButton::clicked, this, [this, id] {
      if (const CardTemplate* found = cardTemplateById(id)) apply(found->design(kind_));
    });
    flow->addWidget(tile);
    tiles_.push_back({t.id, tile, view});
  }
  column->addWidget(wrap);
  refreshTemplateSelection();

  column->addSpacing(16);
  column->addWidget(makeTextLabel(QStringLiteral("Your presets"), theme.text.titleSmall,
                                  theme.tl.text, controlsContent_));
  column->addSpacing(4);
  presetsBox_ = new QWidget(controlsContent_);
  presetsBox_->setObjectName(QStringLiteral("card-presets"));
  auto* presetsColumn = new QVBoxLayout(presetsBox_);
  presetsColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(presetsBox_);
  shownPresets_.clear();
  refreshPresets();
  column->addSpacing(8);
  savePreset_ =
      makeOutlinedButton(QStringLiteral("Save as preset…"), TlIcon::save, controlsContent_);
  savePreset_->setObjectName(QStringLiteral("card-preset-save"));
  savePreset_->setEnabled(current().has_value());
  connect(savePreset_, &QPushButton::clicked, this, [this] { savePreset(); });
  column->addWidget(savePreset_, 0, Qt::AlignLeft);
}

void CardDesignerSheet::refreshPresets() {
  if (!presetsBox_) return;
  const AppSettings& settings =
      services_.settingsNotifier() ? services_.settingsNotifier()->state() : services_.settings();
  std::vector<CardPreset> presets = cardPresetsOfKind(settings.cardPresets, kind_);
  if (presets == shownPresets_ && presetsBox_->layout()->count() > 0) return;
  shownPresets_ = presets;
  auto* column = static_cast<QVBoxLayout*>(presetsBox_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    retireWidget(item->widget());
    delete item;
  }
  if (presets.empty()) {
    column->addWidget(
        mutedLine(QStringLiteral("Save a design you like to use it again."), presetsBox_));
    return;
  }
  auto* wrap = new QWidget(presetsBox_);
  auto* flow = new FlowLayout(wrap, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const CardPreset& preset : presets) {
    const QString name = qText(preset.name);
    auto* chip = new QWidget(wrap);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* pick = new OptionPill(name, false, TlIcon::save, QStringLiteral("Use this preset"), chip);
    pick->setObjectName(QStringLiteral("card-preset-") + name);
    const CardDesign design = preset.design;
    connect(pick, &QAbstractButton::clicked, this, [this, design] { apply(design); });
    row->addWidget(pick);
    auto* remove =
        new ToolButton(TlIcon::close, QStringLiteral("Delete ") + quoted(name), 26, chip);
    remove->setObjectName(QStringLiteral("card-preset-delete-") + name);
    const std::string stored = preset.name;
    // Later: deleting rebuilds this row, button included.
    connect(remove, &QAbstractButton::clicked, this, [this, stored] {
      QTimer::singleShot(0, this, [this, stored] { deletePreset(stored); });
    });
    row->addWidget(remove);
    flow->addWidget(chip);
  }
  column->addWidget(wrap);
  // Made again after "Save as preset" under them; Tab meets them after the templates.
  if (!tiles_.empty()) placeFocusChainAfter(tiles_.back().tile, presetsBox_);
}

void CardDesignerSheet::refreshTemplateSelection() {
  for (const TemplateTileEntry& entry : tiles_) {
    const bool selected = entry.templateId ? current() && current()->templateId == entry.templateId
                                           : !current().has_value();
    entry.tile->setSelected(selected);
  }
  if (savePreset_) savePreset_->setEnabled(current().has_value());
}

void CardDesignerSheet::refreshHeader() {
  undo_->setEnabled(index_ > 0);
  redo_->setEnabled(index_ < static_cast<int>(history_.size()) - 1);
}

void CardDesignerSheet::refreshFooter() {
  reset_->setVisible(current() && current()->templateId.has_value());
  arrangeFooter();
}

void CardDesignerSheet::arrangeFooter() {
  if (!footerRow_) return;
  constexpr int kSides = 48, kGap = 8;
  int need = kSides + done_->sizeHint().width();
  if (useDefault_) need += useDefault_->sizeHint().width() + kGap;
  if (!reset_->isHidden()) need += reset_->sizeHint().width() + kGap;
  const bool stacked = !reset_->isHidden() && width() < need;
  const bool isStacked = resetRow_->indexOf(reset_) >= 0;
  if (stacked == isStacked) return;
  if (stacked) {
    footerRow_->removeWidget(reset_);
    resetRow_->addWidget(reset_);
  } else {
    resetRow_->removeWidget(reset_);
    footerRow_->insertWidget(1, reset_);  // after the stretch
  }
}

void CardDesignerSheet::refreshPreview() {
  if (!previewColumn_ || !classicBox_) return;
  if (!current()) {
    classicBox_->setRequest(classicRequest());
    classicBox_->show();
    classicNote_->show();
    if (view_) view_->hide();
  } else {
    const CardPreviewRequest wanted = request(*current());
    if (!view_) {
      view_ = new CardDesignView(services_, wanted, 180, classicBox_->parentWidget());
      view_->setObjectName(QStringLiteral("card-designer-preview"));
      view_->setMaximumPictureHeight(kPreviewMaxHeight);
      view_->setCornerRadius(14);
      view_->setOutlined(true);
      previewColumn_->insertWidget(1, view_);
    } else {
      view_->setRequest(wanted);
    }
    classicBox_->hide();
    classicNote_->hide();
    view_->show();
  }
  for (const TemplateTileEntry& entry : tiles_) {
    if (!entry.thumbnail || !entry.templateId) continue;
    if (const CardTemplate* t = cardTemplateById(entry.templateId)) {
      CardPreviewRequest thumb = request(t->design(kind_));
      thumb.size = thumbnailSize();
      entry.thumbnail->setRequest(thumb);
    }
  }
}

}  // namespace tolvara
