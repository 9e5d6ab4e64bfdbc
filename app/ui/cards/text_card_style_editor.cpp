#include "ui/cards/text_card_style_editor.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "media/card_design_edits.h"
#include "media/font_registration.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/cards/card_designer_rows.h"
#include "ui/cards/text_card_words_fit.h"
#include "ui/sheets/guide_sheet.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/plain_text.h"
#include "widgets/selection_marks.h"
#include "widgets/text_label.h"

namespace tolvara {

namespace {

QString shapeLabel(TextCardShape shape) {
  switch (shape) {
    case TextCardShape::automatic:
      return QStringLiteral("Network's own");
    case TextCardShape::square:
      return QStringLiteral("Square 1:1");
    case TextCardShape::landscape:
      return QStringLiteral("Landscape 16:9");
    case TextCardShape::wide:
      break;
  }
  return QStringLiteral("Landscape 1.91:1");
}

QString layoutLabel(TextCardLayout layout) {
  return layout == TextCardLayout::full ? QStringLiteral("Full card")
                                        : QStringLiteral("Quote card");
}

QString handlePositionLabel(TextCardHandlePosition position) {
  switch (position) {
    case TextCardHandlePosition::automatic:
      return QStringLiteral("Automatic");
    case TextCardHandlePosition::bottomLeft:
      return QStringLiteral("Bottom left");
    case TextCardHandlePosition::bottomCenter:
      return QStringLiteral("Bottom centre");
    case TextCardHandlePosition::bottomRight:
      return QStringLiteral("Bottom right");
    case TextCardHandlePosition::topLeft:
      return QStringLiteral("Top left");
    case TextCardHandlePosition::topCenter:
      return QStringLiteral("Top centre");
    case TextCardHandlePosition::topRight:
      break;
  }
  return QStringLiteral("Top right");
}

QString positionLabel(TextCardTextPosition position) {
  return QString::fromUtf8(textCardTextPositionLabel(position).data());
}

template <typename E>
QString valueName(E value) {
  const auto name = enumName(value);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString pixelText(double v) {
  return QString::number(std::lround(v)) + QStringLiteral(" px");
}
QString twoDecimals(double v) {
  return QString::number(v, 'f', 2);
}

// Within the range and, when `keep` is set, on its steps (without float dust).
double keptValue(double v, double low, double high, double keep) {
  if (keep > 0) v = std::round(v / keep) * keep;
  v = std::round(std::clamp(v, low, high) * 1e6) / 1e6;
  return v;
}

std::optional<std::string> cleanHandle(const QString& text) {
  return TextCardStyle{}.copyWith({.handle = text.toStdString()}).handle;
}

// The style without what the fold does not count: handle, shape and layout.
TextCardStyle foldedStyle(const TextCardStyle& style) {
  return style.copyWith(
      {.shape = TextCardShape::automatic, .layout = TextCardLayout::full, .clearHandle = true});
}

QPixmap colourDot(const QColor& colour) {
  const qreal ratio = 2.0;
  QPixmap dot(QSize(16, 16) * ratio);
  dot.setDevicePixelRatio(ratio);
  dot.fill(Qt::transparent);
  QPainter p(&dot);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(currentTheme().tl.borderStrong, 1));
  p.setBrush(colour);
  const double r = Radii::circular(7.5);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), r, r);
  return dot;
}

// The fold header: an outlined box that flips the style controls open and shut.
class FoldHeader : public QAbstractButton {
 public:
  explicit FoldHeader(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  void setOutline(const QColor& c) {
    outline_ = c;
    update();
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 48); }
  QSize minimumSizeHint() const override {
    return layout() ? layout()->minimumSize() : QSize(100, 48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? currentTheme().tl.accent : outline_, 1));
    p.setBrush(Qt::NoBrush);
    const double r = Radii::circular(14);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  }

 private:
  QColor outline_;
};

// One line of text that ends in "…" when the width runs out; the whole line is its tooltip.
class OneLine : public QWidget {
 public:
  OneLine(const TextStyle& style, QColor colour, QWidget* parent)
      : QWidget(parent), colour_(std::move(colour)) {
    setFont(style.font());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  void setText(const QString& text) {
    text_ = text;
    setToolTip(plainToolTip(text));
    setAccessibleName(text);
    update();
  }
  const QString& text() const { return text_; }
  QSize sizeHint() const override { return {120, fontMetrics().height()}; }
  QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(colour_);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QColor colour_;
  QString text_;
};

QLabel* mouseless(QLabel* label) {
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

std::optional<QString> textCardFitWarning(const TextCardFitMeasure& m) {
  if (m.noRoomForWords) {
    QString text = QStringLiteral("No room for the words on ") + m.network + QStringLiteral(": ");
    if (m.place) text += *m.place + QStringLiteral(" shows them, or ");
    return text + QStringLiteral("smaller margins or a smaller handle make room");
  }
  if (m.noRoomForHandle)
    return QStringLiteral("No room for the handle on ") + m.network +
           QStringLiteral(": smaller margins or a smaller handle make room");
  if (m.cut) {
    const QString px = pixelText(m.reached);
    if (m.place)
      return QStringLiteral("Too long for this place on ") + m.network +
             QStringLiteral(": cut at ") + px + QStringLiteral(". ") + *m.place +
             QStringLiteral(" shows every word");
    return QStringLiteral("Too long for this card on ") + m.network + QStringLiteral(": cut at ") +
           px + QStringLiteral(". Shorter words or smaller margins make room");
  }
  return std::nullopt;
}

QString textCardStyleSummary(const TextCardStyle& s) {
  const TextCardStyle base;
  QStringList parts;
  if (s.shape != TextCardShape::automatic) parts << shapeLabel(s.shape);
  if (s.layout != TextCardLayout::full) parts << layoutLabel(s.layout).toLower();
  if (s.attribution) parts << QStringLiteral("attribution");
  if (s.textSize != base.textSize) parts << QStringLiteral("words ") + percentText(s.textSize);
  if (s.textColor || s.backgroundColor) parts << QStringLiteral("own colours");
  if (s.textPosition)
    parts << QStringLiteral("words at the ") + positionLabel(*s.textPosition).toLower();
  if (s.lineSpacing != base.lineSpacing)
    parts << QStringLiteral("spacing ") + twoDecimals(s.lineSpacing);
  if (s.margin != base.margin) parts << QStringLiteral("margins ") + pixelText(s.margin);
  if (s.handleSize != base.handleSize || s.handlePosition != base.handlePosition || s.handleColor)
    parts << QStringLiteral("handle styled");
  if (parts.isEmpty())
    return QStringLiteral("Shape, size, colours, line spacing, place and margins");
  return parts.join(QStringLiteral(" · "));
}

// ---- What the panel shows, computed afresh from the composer --------------------------------

struct TextCardStyleEditor::Values {
  TextCardStyle style;
  std::optional<CardDesign> design;
  std::optional<std::uint32_t> wordsShown;
  QColor wordsColour;
  bool cardColourOffered = true;
  std::optional<QString> handleNote;
  QString replacementNote;
  bool fitWanted = false;
  std::optional<TextCardFitMeasure> measure;
  std::optional<QString> fitWarning;
  std::optional<QString> sizeNote;
  bool changed = false;
  bool expanded = false;
  bool operator==(const Values&) const = default;
};

ComposerNotifier& TextCardStyleEditor::composer() const {
  return *services_.composer()->notifier();
}

TextCardStyleEditor::Values TextCardStyleEditor::values() const {
  const ComposerState& state = composer().state();
  Values v;
  v.expanded = expanded_;
  v.style = state.textCardStyle;
  if (options_.design) {
    std::optional<CardDesign> design;
    if (const auto json = state.textDesign(services_.settings()))
      design = CardDesign::tryParse(*json);
    v.design = designWithHandle(design.value_or(*options_.design), v.style.handle);
  }
  const auto& background = options_.background;
  v.wordsShown = v.style.textColor;
  if (!v.wordsShown && background) {
    if (background->textColor == TextCardTextColor::white) v.wordsShown = 0xFFFFFFFFu;
    if (background->textColor == TextCardTextColor::black) v.wordsShown = 0xFF000000u;
  }
  v.wordsColour = QColor::fromRgba(
      v.wordsShown.value_or(background ? 0xFFFFFFFFu : textCardThemeText(options_.theme)));
  v.cardColourOffered = !background || background->fit == TextCardBackgroundFit::contain;

  if (options_.handleHidden) {
    v.handleNote = QStringLiteral(
        "Show @handle is off, so no card shows it. Turn Show @handle on to use this.");
  } else if (!options_.handleHiddenOn.empty()) {
    QStringList names;
    for (const auto& n : options_.handleHiddenOn) names << n;
    v.handleNote = QStringLiteral("Stays off on ") + names.join(QStringLiteral(", ")) +
                   QStringLiteral(", where Show @handle is off.");
  }
  const auto handleBlock = v.design ? CardDesignEdits(*v.design).handleBlock() : std::nullopt;
  if (handleBlock && !handleBlock->visible) {
    v.replacementNote = QStringLiteral(
        "This design hides its handle, so no card shows it. Show it in Design card to use this.");
  } else {
    QStringList handles;
    for (const auto& h : options_.defaultHandles) handles << h;
    v.replacementNote = QStringLiteral("In place of ") + handles.join(QStringLiteral(" · "));
  }

  const bool placed = v.design && (v.design->placeWords || v.design->placeHandle);
  v.fitWanted = options_.measureFit && (expanded_ || placed);
  if (v.fitWanted) v.measure = fit_;
  if (v.design && v.measure) v.fitWarning = textCardFitWarning(*v.measure);
  if (expanded_ && v.measure) {
    const TextCardFitMeasure& m = *v.measure;
    if (!v.design) {
      if (v.style.textSize > 1 && (m.wanted - 0.02) > m.reached) {
        v.sizeNote = m.reached <= 1.005
                         ? QStringLiteral("Already as large as these words fit on ") + m.network
                         : QStringLiteral("As large as fits on ") + m.network +
                               QStringLiteral(": ") + percentText(m.reached);
      }
    } else if (v.fitWarning) {
      v.sizeNote = v.fitWarning;
    } else if ((m.wanted - 1) > m.reached) {
      v.sizeNote = QStringLiteral("Shrinks to fit on ") + m.network + QStringLiteral(": ") +
                   pixelText(m.reached);
    }
  }
  if (!v.design) {
    v.changed = v.style.copyWith({.shape = TextCardShape::automatic,
                                  .layout = TextCardLayout::full}) != TextCardStyle{};
  } else {
    v.changed = state.textCardDesignBeforeEdits.has_value() || v.style.handle.has_value();
  }
  return v;
}

QString TextCardStyleEditor::structure(const Values& v) const {
  QString s = expanded_ ? QStringLiteral("open") : QStringLiteral("shut");
  if (v.design) {
    s += QStringLiteral("|design");
    if (CardDesignEdits(*v.design).wordsBlock()) s += QStringLiteral("|words");
    if (v.design->background.kind == CardFillKind::image) s += QStringLiteral("|photo");
    if (v.design->background.kind == CardFillKind::solid) s += QStringLiteral("|solid");
  } else if (v.cardColourOffered) {
    s += QStringLiteral("|card");
  }
  return s;
}

QString TextCardStyleEditor::key(const QString& suffix) const {
  return options_.keyPrefix + QLatin1Char('-') + suffix;
}

// ---- Building ----------------------------------------------------------------------------------

TextCardStyleEditor::TextCardStyleEditor(AppServices& services, TextCardStyleEditorOptions options,
                                         QWidget* parent)
    : QWidget(parent),
      services_(services),
      options_(std::move(options)),
      fitAsker_(new WordsFitAsker(this)) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const TextCardStyle& style = composer().state().textCardStyle;
  expanded_ =
      options_.expanded.value_or(options_.design ? false : foldedStyle(style) != TextCardStyle{});
  attributionText_ = QString::fromStdString(style.attribution.value_or(std::string()));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Your @handle.
  auto* section = new QHBoxLayout;
  section->setContentsMargins(0, 12, 0, 4);
  section->setSpacing(6);
  auto* sectionIcon = new QLabel(this);
  sectionIcon->setPixmap(iconPixmap(TlIcon::users, 16, tl.textMuted));
  section->addWidget(sectionIcon);
  section->addWidget(
      makeTextLabel(QStringLiteral("Your @handle"), theme.text.titleSmall, tl.text, this), 1);
  column->addLayout(section);

  column->addWidget(makeTextLabel(options_.everyNetwork ? QStringLiteral("Handle on every card")
                                                        : QStringLiteral("Handle on the card"),
                                  theme.text.labelMedium, tl.textMuted, this));
  auto* handleRow = new QHBoxLayout;
  handleRow->setSpacing(4);
  handle_ = new QLineEdit(QString::fromStdString(style.handle.value_or(std::string())), this);
  handle_->setObjectName(key(QStringLiteral("handle")));
  handle_->setAccessibleName(options_.everyNetwork ? QStringLiteral("Handle on every card")
                                                   : QStringLiteral("Handle on the card"));
  QStringList hints;
  for (const auto& h : options_.defaultHandles) hints << h;
  handle_->setPlaceholderText(hints.join(QStringLiteral(", ")));
  handle_->setMaxLength(80);
  handleRow->addWidget(handle_, 1);
  auto* handleReset =
      new ToolButton(TlIcon::clear, QStringLiteral("Back to each network's own handle"), 30, this);
  handleReset->setObjectName(key(QStringLiteral("handle-reset")));
  handleRow->addWidget(handleReset);
  column->addLayout(handleRow);
  auto* handleNotes = new QHBoxLayout;
  auto* handleNote = makeTextLabel(QString(), theme.text.bodySmall, tl.textMuted, this);
  handleNote->setObjectName(key(QStringLiteral("handle-note")));
  handleNotes->addWidget(handleNote, 1);
  auto* handleCount = makeTextLabel(QString(), theme.text.bodySmall, tl.textMuted, this);
  handleCount->setObjectName(key(QStringLiteral("handle-counter")));
  handleCount->setWordWrap(false);
  handleNotes->addWidget(handleCount, 0, Qt::AlignTop);
  column->addLayout(handleNotes);
  connect(handle_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cleanHandle(text))
      edit({.handle = text.toStdString()});
    else
      edit({.clearHandle = true});
  });
  connect(handle_, &QLineEdit::returnPressed, handle_, [this] { handle_->clearFocus(); });
  connect(handleReset, &QAbstractButton::clicked, this, [this] {
    handle_->clear();
    edit({.clearHandle = true});
  });
  refreshers_.push_back([this, handleReset, handleNote, handleCount](const Values& v) {
    handleReset->setVisible(v.style.handle.has_value());
    QString note = v.handleNote ? *v.handleNote + QLatin1Char('\n') : QString();
    note += v.style.handle ? v.replacementNote
                           : QStringLiteral("Empty: each network shows its own handle.");
    handleNote->setText(note);
    handleCount->setText(QString::number(handle_->text().size()) + QStringLiteral("/80"));
  });

  // The fold header.
  column->addSpacing(8);
  auto* header = new FoldHeader(this);
  foldHeader_ = header;
  header->setObjectName(key(QStringLiteral("more")));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(12, 8, 8, 8);
  headerRow->setSpacing(10);
  auto* headerIcon = mouseless(new QLabel(header));
  headerIcon->setPixmap(iconPixmap(TlIcon::palette, 18, tl.textMuted));
  headerRow->addWidget(headerIcon, 0, Qt::AlignTop);
  auto* headerTexts = new QVBoxLayout;
  headerTexts->setSpacing(2);
  auto* headerTitle = mouseless(makeTextLabel(QStringLiteral("Style the words and the handle"),
                                              theme.text.labelLarge, tl.text, header));
  headerTexts->addWidget(headerTitle);
  auto* summary = new OneLine(theme.text.bodySmall, tl.textMuted, header);
  summary->setObjectName(key(QStringLiteral("summary")));
  headerTexts->addWidget(summary);
  headerRow->addLayout(headerTexts, 1);
  auto* chevron = mouseless(new QLabel(header));
  headerRow->addWidget(chevron, 0, Qt::AlignVCenter);
  column->addWidget(header);
  connect(header, &QAbstractButton::clicked, this, [this] {
    expanded_ = !expanded_;
    refresh();
  });
  refreshers_.push_back([this, header, summary, chevron](const Values& v) {
    const TlColors& c = currentTheme().tl;
    header->setChecked(expanded_);
    header->setAccessibleName(QStringLiteral("Style the words and the handle"));
    header->setOutline(v.changed ? c.accent : c.divider);
    const QString line = v.design ? QStringLiteral(
                                        "Size, colours, line spacing, place and margins of "
                                        "the design")
                                  : textCardStyleSummary(v.style);
    summary->setText(line);
    chevron->setPixmap(
        iconPixmap(expanded_ ? TlIcon::chevronUp : TlIcon::chevronDown, 18, c.textMuted));
  });

  // The style controls, rebuilt when what they hold changes shape.
  body_ = new QWidget(this);
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(0);
  column->addWidget(body_);

  // The fit warning, while folded.
  auto* warningRow = new QWidget(this);
  warningRow->setObjectName(key(QStringLiteral("fit-warning-row")));
  auto* warningLayout = new QHBoxLayout(warningRow);
  warningLayout->setContentsMargins(0, 8, 0, 0);
  warningLayout->setSpacing(4);
  auto* warningIcon = new QLabel(warningRow);
  warningIcon->setPixmap(iconPixmap(TlIcon::warning, 18, tl.warning));
  warningLayout->addWidget(warningIcon, 0, Qt::AlignTop);
  auto* warning = makeTextLabel(QString(), theme.text.bodySmall, tl.text, warningRow);
  warning->setObjectName(key(QStringLiteral("fit-warning")));
  warningLayout->addWidget(warning, 1);
  column->addWidget(warningRow);
  refreshers_.push_back([this, warningRow, warning](const Values& v) {
    warningRow->setVisible(!expanded_ && v.fitWarning.has_value());
    warning->setText(v.fitWarning.value_or(QString()));
  });

  // Reset and the guide.
  column->addSpacing(8);
  auto* actions = new QWidget(this);
  auto* actionFlow = new FlowLayout(actions, 4, 4);
  actionFlow->setContentsMargins(0, 0, 0, 0);
  auto* reset = makeTextButton(QStringLiteral("Reset handle and words"), TlIcon::sync, actions);
  reset->setObjectName(key(QStringLiteral("reset")));
  afterBody_ = reset;
  actionFlow->addWidget(reset);
  connect(reset, &QPushButton::clicked, this, &TextCardStyleEditor::resetAll);
  // Without a guide to open the button would lead nowhere.
  if (hasGuide(QStringLiteral("text-cards"))) {
    auto* guide = makeTextButton(QStringLiteral("How it works"), TlIcon::info, actions);
    guide->setObjectName(key(QStringLiteral("guide")));
    actionFlow->addWidget(guide);
    connect(guide, &QPushButton::clicked, this, [this] {
      showGuideSheet(this, QStringLiteral("text-cards"), QStringLiteral("text-cards.md"));
    });
  }
  column->addWidget(actions);
  // Spare height goes below the panel, never between its rows.
  column->addStretch(1);
  refreshers_.push_back([reset](const Values& v) { reset->setEnabled(v.changed); });

  connect(&composer(), &ComposerNotifier::changed, this, &TextCardStyleEditor::follow);
  // A font that arrives lays the words out anew: the size note and the warning are asked again.
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this,
          &TextCardStyleEditor::follow);
  if (auto* settings = services_.settingsNotifier())
    connect(settings, &SettingsNotifier::changed, this, &TextCardStyleEditor::refresh);
  refresh();
}

void TextCardStyleEditor::follow() {
  // Edits made elsewhere reach the fields; what the user is typing is left as it is.
  const TextCardStyle& style = composer().state().textCardStyle;
  if (style.handle != cleanHandle(handle_->text()))
    handle_->setText(QString::fromStdString(style.handle.value_or(std::string())));
  if (style.attribution != TextCardStyle::cleanAttribution(attributionText_.toStdString())) {
    attributionText_ = QString::fromStdString(style.attribution.value_or(std::string()));
    if (attribution_) attribution_->setText(attributionText_);
  }
  Values v = values();
  if (askFit(v.fitWanted)) v = values();
  if (shown_ && *shown_ == v && shownDark_ == currentTheme().tl.isDark) return;
  apply(v);
}

void TextCardStyleEditor::refresh() {
  Values v = values();
  if (askFit(v.fitWanted)) v = values();
  apply(v);
}

bool TextCardStyleEditor::askFit(bool wanted) {
  if (!wanted) {
    fitAsker_->forget();
    fit_.reset();
    return false;
  }
  asking_ = true;
  changedWhileAsking_ = false;
  // The asker is this editor's child: no answer reaches an editor that has gone.
  options_.measureFit(*fitAsker_, [this](const std::optional<TextCardFitMeasure>& fit) {
    if (fit == fit_) return;
    fit_ = fit;
    // An answer that comes while asking is shown by the refresh that asked.
    if (asking_)
      changedWhileAsking_ = true;
    else
      apply(values());
  });
  asking_ = false;
  return changedWhileAsking_;
}

void TextCardStyleEditor::apply(const Values& v) {
  const QString shape = structure(v);
  if (shape != builtStructure_) {
    builtStructure_ = shape;
    rebuild();
  }
  for (const auto& r : refreshers_) r(v);
  for (const auto& r : bodyRefreshers_) r(v);
  shown_ = std::make_shared<const Values>(v);
  shownDark_ = currentTheme().tl.isDark;
}

void TextCardStyleEditor::rebuild() {
  bodyRefreshers_.clear();
  attribution_ = nullptr;
  auto* old = body_;
  body_ = new QWidget(this);
  bodyColumn_ = new QVBoxLayout(body_);
  bodyColumn_->setContentsMargins(0, 0, 0, 0);
  bodyColumn_->setSpacing(0);
  delete layout()->replaceWidget(old, body_);  // the old item is ours to delete
  old->hide();
  old->deleteLater();
  body_->setVisible(expanded_);
  if (!expanded_) return;
  const Values v = values();
  if (v.design)
    buildDesign(v, bodyColumn_);
  else {
    buildClassic(v, bodyColumn_);
    buildCard(bodyColumn_);
  }
  // The rebuilt controls were made last; Tab still reaches them between the header and reset.
  setTabOrder(placeFocusChainAfter(foldHeader_, body_), afterBody_);
}

void TextCardStyleEditor::edit(const TextCardStyle::Changes& change) {
  composer().setTextCardStyle(composer().state().textCardStyle.copyWith(change));
}

void TextCardStyleEditor::editDesign(
    const std::function<CardDesign(const CardDesignEdits&)>& change) {
  const auto json = composer().state().textDesign(services_.settings());
  if (!json) return;
  const auto design = CardDesign::tryParse(*json);
  if (!design) return;
  composer().setTextCardDesignEdited(change(CardDesignEdits(*design)).toJson());
}

void TextCardStyleEditor::pickColour(
    const QString& title, QColor initial, std::optional<QColor> current,
    const std::optional<QString>& noColour,
    const std::function<void(std::optional<std::uint32_t>)>& action) {
  const auto answer = options_.pickColour(this, current, noColour, initial, title);
  if (!answer) return;
  action(answer->colour ? std::optional<std::uint32_t>(answer->colour->rgba() | 0xFF000000u)
                        : std::nullopt);
}

void TextCardStyleEditor::resetAll() {
  handle_->clear();
  if (options_.design) {
    edit({.clearHandle = true});
    composer().resetTextCardDesignEdits();
    return;
  }
  attributionText_.clear();
  if (attribution_) attribution_->clear();
  const TextCardStyle& style = composer().state().textCardStyle;
  composer().setTextCardStyle(
      TextCardStyle{}.copyWith({.shape = style.shape, .layout = style.layout}));
}

// ---- Row builders ------------------------------------------------------------------------------

namespace {

using Refreshers = std::vector<std::function<void()>>;
using SizeNotes = std::vector<std::function<void(const std::optional<QString>&)>>;

struct Rows {
  QWidget* owner;
  QVBoxLayout* column;

  void section(const QString& title, TlIcon icon) const {
    const Theme& theme = currentTheme();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 12, 0, 4);
    row->setSpacing(6);
    auto* iconLabel = new QLabel(owner);
    iconLabel->setPixmap(iconPixmap(icon, 16, theme.tl.textMuted));
    row->addWidget(iconLabel);
    row->addWidget(makeTextLabel(title, theme.text.titleSmall, theme.tl.text, owner), 1);
    column->addLayout(row);
  }

  void labelled(const QString& label, QLayout* control) const {
    const Theme& theme = currentTheme();
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(0);
    auto* name = makeTextLabel(label, theme.text.bodySmall, theme.tl.textMuted, owner);
    name->setFixedWidth(84);
    row->addWidget(name, 0, Qt::AlignVCenter);
    row->addLayout(control, 1);
    column->addLayout(row);
  }
  void labelled(const QString& label, QWidget* control) const {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(control, 1);
    labelled(label, box);
  }
};

// A slider row: the value in the panel's units, shown on a slider of whole `scale` steps.
struct SliderRow {
  QString suffix;
  QString label;
  double min = 0;
  double max = 1;
  double scale = 1;
  double keep = 0;  // the stored value is kept to these steps
  double step = 0;  // the "Smaller" and "Larger" buttons; none when 0
  std::function<QString(double)> text;
  std::function<double()> value;
  std::function<void(double)> store;
  bool sizeNote = false;
};

void addSlider(TextCardStyleEditor* editor, const Rows& rows, const SliderRow& spec,
               SizeNotes* notes, Refreshers* refreshers) {
  const Theme& theme = currentTheme();
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  const auto stepButton = [&](bool larger) {
    auto* b = new ToolButton(larger ? TlIcon::zoomIn : TlIcon::zoomOut,
                             larger ? QStringLiteral("Larger") : QStringLiteral("Smaller"), 30,
                             rows.owner);
    b->setObjectName(editor->key(
        spec.suffix + (larger ? QStringLiteral("-larger") : QStringLiteral("-smaller"))));
    QObject::connect(b, &QAbstractButton::clicked, editor, [spec, larger] {
      const double v = spec.value() + (larger ? spec.step : -spec.step);
      spec.store(keptValue(v, spec.min, spec.max, spec.keep));
    });
    row->addWidget(b);
  };
  if (spec.step > 0) stepButton(false);
  auto* slider = new QSlider(Qt::Horizontal, rows.owner);
  slider->setObjectName(editor->key(spec.suffix));
  slider->setAccessibleName(spec.label);
  slider->setRange(static_cast<int>(std::lround(spec.min * spec.scale)),
                   static_cast<int>(std::lround(spec.max * spec.scale)));
  row->addWidget(slider, 1);
  if (spec.step > 0) stepButton(true);
  auto* valueText = makeTextLabel(QString(), theme.text.labelMedium, theme.tl.text, rows.owner);
  valueText->setObjectName(editor->key(spec.suffix + QStringLiteral("-value")));
  valueText->setWordWrap(false);
  valueText->setFixedWidth(48);
  valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(valueText);
  rows.labelled(spec.label, row);
  QObject::connect(slider, &QSlider::valueChanged, editor, [spec, valueText](int position) {
    const double v = keptValue(position / spec.scale, spec.min, spec.max, spec.keep);
    valueText->setText(spec.text(v));
    spec.store(v);
  });
  refreshers->push_back([spec, slider, valueText] {
    const double v = std::clamp(spec.value(), spec.min, spec.max);
    valueText->setText(spec.text(v));
    // The knob under the pointer stays where the user holds it.
    if (slider->isSliderDown()) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(std::lround(v * spec.scale)));
  });
  if (spec.sizeNote) {
    auto* note = makeTextLabel(QString(), theme.text.bodySmall, theme.tl.warning, rows.owner);
    note->setObjectName(editor->key(spec.suffix + QStringLiteral("-note")));
    note->setContentsMargins(84, 0, 0, 4);
    rows.column->addWidget(note);
    notes->push_back([note](const std::optional<QString>& text) {
      note->setVisible(text.has_value());
      note->setText(text.value_or(QString()));
    });
  }
}

template <typename E>
void addChips(TextCardStyleEditor* editor, const Rows& rows, const QString& label,
              const QString& suffix, const std::vector<E>& choices,
              const std::function<QString(E)>& name, std::function<std::optional<E>()> selected,
              std::function<void(E)> action, Refreshers* refreshers) {
  auto* box = new QWidget(rows.owner);
  auto* flow = new FlowLayout(box, 4, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  std::vector<std::pair<E, OptionPill*>> pills;
  for (const E choice : choices) {
    auto* pill = new OptionPill(name(choice), false, std::nullopt, {}, box);
    pill->setObjectName(editor->key(suffix + QLatin1Char('-') + valueName(choice)));
    QObject::connect(pill, &QAbstractButton::clicked, editor, [action, choice] { action(choice); });
    flow->addWidget(pill);
    pills.emplace_back(choice, pill);
  }
  rows.labelled(label, box);
  refreshers->push_back([pills, selected] {
    const auto chosen = selected();
    for (const auto& [choice, pill] : pills) pill->setSelected(chosen == choice);
  });
}

struct ColourShown {
  QColor colour;
  bool own = false;
  std::optional<QString> defaultName;
};

QPushButton* addColourButton(TextCardStyleEditor* editor, QWidget* owner, const QString& suffix,
                             const QString& label, std::function<ColourShown()> shown,
                             std::function<void()> tap, Refreshers* refreshers) {
  auto* button = new QPushButton(owner);
  button->setObjectName(editor->key(suffix));
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(16, 16));
  QObject::connect(button, &QPushButton::clicked, editor, [tap] { tap(); });
  refreshers->push_back([button, label, shown] {
    const TlColors& tl = currentTheme().tl;
    const ColourShown s = shown();
    const QString hex = hexColor(s.colour);
    const bool code = s.own || !s.defaultName;
    button->setIcon(QIcon(colourDot(s.colour)));
    button->setText(label + QStringLiteral(": ") + (code ? hex : *s.defaultName));
    button->setToolTip(plainToolTip(code ? label + QLatin1Char(' ') + hex
                                         : label + QStringLiteral(" · ") + *s.defaultName));
    button->setProperty("own", s.own);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: %2px;"
                                         " padding: 5px 10px; color: %3; background: transparent;"
                                         " text-align: left; }"
                                         " QPushButton:hover { background: %4; }")
                              .arg(hexColor(s.own ? tl.accent : tl.divider))
                              .arg(Radii::circular(10))
                              .arg(hexColor(tl.text), hexColor(tl.surfaceHover)));
  });
  return button;
}

}  // namespace

void TextCardStyleEditor::buildClassic(const Values& v, QVBoxLayout* column) {
  const Rows rows{body_, column};
  auto notes = std::make_shared<SizeNotes>();
  auto refreshers = std::make_shared<Refreshers>();
  const auto style = [this] { return composer().state().textCardStyle; };

  rows.section(QStringLiteral("Handle"), TlIcon::users);
  addSlider(
      this, rows,
      {QStringLiteral("handle-size"), QStringLiteral("Size"), 0.6, 2.5, 100, 0.05, 0, percentText,
       [style] { return style().handleSize; }, [this](double x) { edit({.handleSize = x}); }},
      notes.get(), refreshers.get());
  addChips<TextCardHandlePosition>(
      this, rows, QStringLiteral("Place"), QStringLiteral("handle-corner"),
      {TextCardHandlePosition::automatic, TextCardHandlePosition::bottomLeft,
       TextCardHandlePosition::bottomCenter, TextCardHandlePosition::bottomRight,
       TextCardHandlePosition::topLeft, TextCardHandlePosition::topCenter,
       TextCardHandlePosition::topRight},
      handlePositionLabel,
      [style]() -> std::optional<TextCardHandlePosition> { return style().handlePosition; },
      [this](TextCardHandlePosition p) { edit({.handlePosition = p}); }, refreshers.get());
  auto* handleColour = addColourButton(
      this, body_, QStringLiteral("handle-colour"), QStringLiteral("Handle"),
      [this] {
        const Values now = values();
        return ColourShown{
            now.style.handleColor ? QColor::fromRgba(*now.style.handleColor) : now.wordsColour,
            now.style.handleColor.has_value(), QStringLiteral("like the words")};
      },
      [this] {
        const Values now = values();
        pickColour(QStringLiteral("Handle colour"), now.wordsColour,
                   now.style.handleColor
                       ? std::optional<QColor>(QColor::fromRgba(*now.style.handleColor))
                       : std::nullopt,
                   QStringLiteral("Like the words"), [this](std::optional<std::uint32_t> c) {
                     if (c)
                       edit({.handleColor = *c});
                     else
                       edit({.clearHandleColor = true});
                   });
      },
      refreshers.get());
  auto* handleColourRow = new QHBoxLayout;
  handleColourRow->addWidget(handleColour, 0, Qt::AlignLeft);
  handleColourRow->addStretch(1);
  rows.labelled(QStringLiteral("Colour"), handleColourRow);

  rows.section(QStringLiteral("Words"), TlIcon::title);
  addSlider(
      this, rows,
      {QStringLiteral("text-size"), QStringLiteral("Size"), 0.5, 2.0, 100, 0.05, 0.1, percentText,
       [style] { return style().textSize; }, [this](double x) { edit({.textSize = x}); }, true},
      notes.get(), refreshers.get());
  addSlider(this, rows,
            {QStringLiteral("line-spacing"), QStringLiteral("Line spacing"), 0.9, 2.2, 100, 0.05, 0,
             twoDecimals, [style] { return style().lineSpacing; },
             [this](double x) { edit({.lineSpacing = x}); }},
            notes.get(), refreshers.get());
  const auto background = options_.background;
  addChips<TextCardTextPosition>(
      this, rows, QStringLiteral("Position"), QStringLiteral("position"),
      {TextCardTextPosition::top, TextCardTextPosition::center, TextCardTextPosition::bottom},
      positionLabel,
      [style, background]() -> std::optional<TextCardTextPosition> {
        return style().textPosition.value_or(background ? background->textPosition
                                                        : TextCardTextPosition::center);
      },
      [this](TextCardTextPosition p) { composer().setTextCardWordsPosition(p); }, refreshers.get());
  auto* colours = new QWidget(body_);
  auto* colourFlow = new FlowLayout(colours, 4, 4);
  colourFlow->setContentsMargins(0, 0, 0, 0);
  const bool withBackground = background.has_value();
  colourFlow->addWidget(addColourButton(
      this, colours, QStringLiteral("text-colour"), QStringLiteral("Words"),
      [this, withBackground] {
        const Values now = values();
        return ColourShown{
            now.wordsColour, now.wordsShown.has_value(),
            withBackground ? QStringLiteral("automatic") : QStringLiteral("theme's")};
      },
      [this, withBackground] {
        const Values now = values();
        pickColour(
            QStringLiteral("Colour of the words"), now.wordsColour,
            now.wordsShown ? std::optional<QColor>(QColor::fromRgba(*now.wordsShown))
                           : std::nullopt,
            withBackground ? QStringLiteral("Automatic") : QStringLiteral("The theme's"),
            [this](std::optional<std::uint32_t> c) { composer().setTextCardWordsColour(c); });
      },
      refreshers.get()));
  if (v.cardColourOffered) {
    const std::uint32_t themeBackground = textCardThemeBackground(options_.theme);
    colourFlow->addWidget(addColourButton(
        this, colours, QStringLiteral("background-colour"), QStringLiteral("Card"),
        [style, themeBackground] {
          const TextCardStyle s = style();
          return ColourShown{QColor::fromRgba(s.backgroundColorOr(themeBackground)),
                             s.backgroundColor.has_value(), QStringLiteral("theme's")};
        },
        [this, style, themeBackground] {
          const TextCardStyle s = style();
          pickColour(QStringLiteral("Colour of the card"), QColor::fromRgba(themeBackground),
                     s.backgroundColor ? std::optional<QColor>(QColor::fromRgba(*s.backgroundColor))
                                       : std::nullopt,
                     QStringLiteral("The theme's"), [this](std::optional<std::uint32_t> c) {
                       if (c)
                         edit({.backgroundColor = *c});
                       else
                         edit({.clearBackgroundColor = true});
                     });
        },
        refreshers.get()));
  }
  rows.labelled(QStringLiteral("Colours"), colours);
  addSlider(this, rows,
            {QStringLiteral("margin"), QStringLiteral("Margins"), 24, 240, 1, 4, 0, pixelText,
             [style] { return style().margin; }, [this](double x) { edit({.margin = x}); }},
            notes.get(), refreshers.get());

  bodyRefreshers_.push_back([notes, refreshers](const Values& now) {
    for (const auto& r : *refreshers) r();
    for (const auto& n : *notes) n(now.sizeNote);
  });
}

void TextCardStyleEditor::buildDesign(const Values& v, QVBoxLayout* column) {
  const Rows rows{body_, column};
  auto notes = std::make_shared<SizeNotes>();
  auto refreshers = std::make_shared<Refreshers>();
  const auto edits = [this] { return CardDesignEdits(*values().design); };
  const Theme& theme = currentTheme();

  column->addSpacing(8);
  auto* note = makeTextLabel(
      QStringLiteral("These change the post's design (Design card shows the same). The classic "
                     "card's own styling is kept for when you turn the design off."),
      theme.text.bodySmall, theme.tl.textMuted, body_);
  note->setObjectName(key(QStringLiteral("design-note")));
  column->addWidget(note);

  rows.section(QStringLiteral("Handle"), TlIcon::users);
  addSlider(this, rows,
            {QStringLiteral("handle-size"), QStringLiteral("Size"), 14, 96, 1, 0, 0, pixelText,
             [edits] { return edits().handleSize(); },
             [this](double x) {
               editDesign([x](const CardDesignEdits& e) { return e.withHandleSize(x); });
             }},
            notes.get(), refreshers.get());
  addChips<TextCardHandlePosition>(
      this, rows, QStringLiteral("Place"), QStringLiteral("handle-corner"),
      {TextCardHandlePosition::bottomLeft, TextCardHandlePosition::bottomCenter,
       TextCardHandlePosition::bottomRight, TextCardHandlePosition::topLeft,
       TextCardHandlePosition::topCenter, TextCardHandlePosition::topRight},
      handlePositionLabel, [edits] { return edits().handlePosition(); },
      [this](TextCardHandlePosition p) {
        editDesign([p](const CardDesignEdits& e) { return e.withHandlePosition(p); });
      },
      refreshers.get());
  auto* handleColour = addColourButton(
      this, body_, QStringLiteral("handle-colour"), QStringLiteral("Handle"),
      [edits] {
        return ColourShown{QColor::fromRgba(edits().handleColor()), true, std::nullopt};
      },
      [this, edits] {
        const QColor c = QColor::fromRgba(edits().handleColor());
        pickColour(QStringLiteral("Handle colour"), c, c, QStringLiteral("Like the words"),
                   [this](std::optional<std::uint32_t> answer) {
                     editDesign([answer](const CardDesignEdits& e) {
                       return answer ? e.withHandleColor(*answer) : e.withHandleColorLikeWords();
                     });
                   });
      },
      refreshers.get());
  auto* handleColourRow = new QHBoxLayout;
  handleColourRow->addWidget(handleColour, 0, Qt::AlignLeft);
  handleColourRow->addStretch(1);
  rows.labelled(QStringLiteral("Colour"), handleColourRow);

  rows.section(QStringLiteral("Words"), TlIcon::title);
  const CardDesignEdits now(*v.design);
  if (!now.wordsBlock()) {
    auto* none = makeTextLabel(
        QStringLiteral("This design has no block for your words; add one in Design card."),
        theme.text.bodySmall, theme.tl.textMuted, body_);
    none->setObjectName(key(QStringLiteral("no-words")));
    column->addWidget(none);
  } else {
    addSlider(this, rows,
              {QStringLiteral("text-size"), QStringLiteral("Size"), 24, 240, 1, 0, 8, pixelText,
               [edits] { return edits().wordsSize(); },
               [this](double x) {
                 editDesign([x](const CardDesignEdits& e) { return e.withWordsSize(x); });
               },
               true},
              notes.get(), refreshers.get());
    addSlider(this, rows,
              {QStringLiteral("line-spacing"), QStringLiteral("Line spacing"), 0.9, 2.2, 100, 0.05,
               0, twoDecimals, [edits] { return edits().wordsLineHeight(); },
               [this](double x) {
                 editDesign([x](const CardDesignEdits& e) { return e.withWordsLineHeight(x); });
               }},
              notes.get(), refreshers.get());
    addChips<TextCardTextPosition>(
        this, rows, QStringLiteral("Position"), QStringLiteral("position"),
        {TextCardTextPosition::top, TextCardTextPosition::center, TextCardTextPosition::bottom},
        positionLabel,
        [edits]() -> std::optional<TextCardTextPosition> { return edits().wordsPosition(); },
        [this](TextCardTextPosition p) {
          editDesign([p](const CardDesignEdits& e) { return e.withWordsPosition(p); });
        },
        refreshers.get());
    auto* colours = new QWidget(body_);
    auto* colourFlow = new FlowLayout(colours, 4, 4);
    colourFlow->setContentsMargins(0, 0, 0, 0);
    colourFlow->addWidget(addColourButton(
        this, colours, QStringLiteral("text-colour"), QStringLiteral("Words"),
        [edits] {
          return ColourShown{QColor::fromRgba(edits().wordsColor()), true, std::nullopt};
        },
        [this, edits] {
          pickColour(QStringLiteral("Colour of the words"), QColor::fromRgba(edits().wordsColor()),
                     std::nullopt, std::nullopt, [this](std::optional<std::uint32_t> c) {
                       if (!c) return;
                       editDesign([c](const CardDesignEdits& e) { return e.withWordsColor(*c); });
                     });
        },
        refreshers.get()));
    const CardFillKind fill = v.design->background.kind;
    if (fill != CardFillKind::image) {
      const QString title = fill == CardFillKind::solid
                                ? QStringLiteral("Colour of the card")
                                : QStringLiteral("Colour of the card (in place of the gradient)");
      colourFlow->addWidget(addColourButton(
          this, colours, QStringLiteral("background-colour"), QStringLiteral("Card"),
          [edits] {
            return ColourShown{QColor::fromRgba(edits().cardColor()), true, std::nullopt};
          },
          [this, edits, title] {
            pickColour(title, QColor::fromRgba(edits().cardColor() | 0xFF000000u), std::nullopt,
                       std::nullopt, [this](std::optional<std::uint32_t> c) {
                         if (!c) return;
                         editDesign([c](const CardDesignEdits& e) { return e.withCardColor(*c); });
                       });
          },
          refreshers.get()));
    }
    rows.labelled(QStringLiteral("Colours"), colours);
  }
  addSlider(
      this, rows,
      {QStringLiteral("margin"), QStringLiteral("Margins"), 24, 240, 1, 4, 0, pixelText,
       [this] { return values().design->margin; },
       [this](double x) { editDesign([x](const CardDesignEdits& e) { return e.withMargin(x); }); }},
      notes.get(), refreshers.get());

  bodyRefreshers_.push_back([notes, refreshers](const Values& now) {
    for (const auto& r : *refreshers) r();
    for (const auto& n : *notes) n(now.sizeNote);
  });
}

void TextCardStyleEditor::buildCard(QVBoxLayout* column) {
  const Rows rows{body_, column};
  const Theme& theme = currentTheme();
  auto refreshers = std::make_shared<Refreshers>();
  const auto style = [this] { return composer().state().textCardStyle; };
  auto* settings = services_.settingsNotifier();

  rows.section(QStringLiteral("Card"), TlIcon::textCard);
  addChips<TextCardShape>(
      this, rows, QStringLiteral("Shape"), QStringLiteral("shape"),
      {TextCardShape::automatic, TextCardShape::square, TextCardShape::landscape,
       TextCardShape::wide},
      shapeLabel, [style]() -> std::optional<TextCardShape> { return style().shape; },
      [this, settings](TextCardShape shape) {
        edit({.shape = shape});
        // New posts start with the shape chosen last.
        if (settings)
          settings->update(
              [shape](const AppSettings& s) { return s.copyWith({.textCardShape = shape}); });
      },
      refreshers.get());
  addChips<TextCardLayout>(
      this, rows, QStringLiteral("Layout"), QStringLiteral("layout"),
      {TextCardLayout::full, TextCardLayout::panel}, layoutLabel,
      [style]() -> std::optional<TextCardLayout> { return style().layout; },
      [this, settings](TextCardLayout layout) {
        edit({.layout = layout});
        if (settings)
          settings->update(
              [layout](const AppSettings& s) { return s.copyWith({.textCardLayout = layout}); });
      },
      refreshers.get());

  column->addSpacing(8);
  column->addWidget(makeTextLabel(QStringLiteral("Attribution under the words"),
                                  theme.text.labelMedium, theme.tl.textMuted, body_));
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setSpacing(4);
  attribution_ = new QLineEdit(attributionText_, body_);
  attribution_->setObjectName(key(QStringLiteral("attribution")));
  attribution_->setAccessibleName(QStringLiteral("Attribution under the words"));
  attribution_->setPlaceholderText(QStringLiteral("- Ada Lovelace"));
  attribution_->setMaxLength(80);
  fieldRow->addWidget(attribution_, 1);
  auto* clear = new ToolButton(TlIcon::clear, QStringLiteral("Remove the attribution"), 30, body_);
  clear->setObjectName(key(QStringLiteral("attribution-clear")));
  fieldRow->addWidget(clear);
  column->addLayout(fieldRow);
  auto* notesRow = new QHBoxLayout;
  notesRow->addWidget(makeTextLabel(QStringLiteral("In bold, below the words. Put words between ** "
                                                   "for bold or * for italic, like **this**."),
                                    theme.text.bodySmall, theme.tl.textMuted, body_),
                      1);
  auto* count = makeTextLabel(QString(), theme.text.bodySmall, theme.tl.textMuted, body_);
  count->setObjectName(key(QStringLiteral("attribution-counter")));
  count->setWordWrap(false);
  notesRow->addWidget(count, 0, Qt::AlignTop);
  column->addLayout(notesRow);
  QLineEdit* field = attribution_;
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
    attributionText_ = text;
    if (const auto clean = TextCardStyle::cleanAttribution(text.toStdString()))
      edit({.attribution = *clean});
    else
      edit({.clearAttribution = true});
  });
  connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
  connect(clear, &QAbstractButton::clicked, this, [this, field] {
    attributionText_.clear();
    field->clear();
    edit({.clearAttribution = true});
  });
  refreshers->push_back([style, clear, count, field] {
    clear->setVisible(style().attribution.has_value());
    count->setText(QString::number(field->text().size()) + QStringLiteral("/80"));
  });
  bodyRefreshers_.push_back([refreshers](const Values&) {
    for (const auto& r : *refreshers) r();
  });
}

}  // namespace tolvara
