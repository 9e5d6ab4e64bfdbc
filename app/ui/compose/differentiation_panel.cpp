#include "ui/compose/differentiation_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "brand/platform_tile.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/differentiation.h"
#include "state/providers.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/characters/emoji_insert.h"
#include "util/enum_names.h"
#include "util/whitespace.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString networkOf(const TargetPreview& preview) {
  return qText(preview.descriptor.displayName.empty() ? preview.account.platformId
                                                      : preview.descriptor.displayName);
}

TlIcon transformIcon(VersionTransform transform) {
  switch (transform) {
    case VersionTransform::fit:
      return TlIcon::zoomOut;
    case VersionTransform::hashtagsToEnd:
      return TlIcon::arrowDown;
    case VersionTransform::fewerHashtags:
    case VersionTransform::noHashtags:
      return TlIcon::hashtag;
    case VersionTransform::linkInBio:
      return TlIcon::accounts;
    case VersionTransform::noLink:
      return TlIcon::link;
    case VersionTransform::airy:
      return TlIcon::alignJustify;
  }
  return TlIcon::info;
}

// A square tile with the split icon that leads the closed card.
class SplitTile : public QWidget {
 public:
  explicit SplitTile(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tl.accentSoft);
    const qreal radius = Radii::circular(14);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    paintIcon(painter, TlIcon::thread, QRectF(10, 10, 20, 20), tl.accent);
  }
};

}  // namespace

VersionEditor::VersionEditor(AppServices& services, const TargetPreview& preview, std::string base,
                             std::optional<std::string> own,
                             std::function<void(const TargetPreview&)> customize, QWidget* parent)
    : QWidget(parent),
      services_(services),
      preview_(preview),
      base_(std::move(base)),
      own_(std::move(own)) {
  const QString id = qText(preview_.account.id);
  setObjectName(QStringLiteral("version-") + id);
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const QString network = networkOf(preview_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  card_ = new TlCard(this);
  outer->addWidget(card_);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(16, 12, 12, 12);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new PlatformTile(qText(preview_.account.platformId), 26, card_), 0,
                    Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  auto* name = makeTextLabel(network, theme.text.titleSmall, tl.text, card_);
  name->setWordWrap(false);
  nameRow->addWidget(name);
  ownPill_ = new StatusPill(QStringLiteral("Own version"), Tone::accent, std::nullopt, true, card_);
  ownPill_->setObjectName(QStringLiteral("version-own-") + id);
  mainPill_ = new StatusPill(QStringLiteral("Main post"), Tone::neutral, std::nullopt, true, card_);
  mainPill_->setObjectName(QStringLiteral("version-main-") + id);
  nameRow->addWidget(ownPill_);
  nameRow->addWidget(mainPill_);
  nameRow->addStretch(1);
  names->addLayout(nameRow);
  TextStyle handleStyle = theme.text.bodySmall;
  handleStyle.size = 11.5;
  auto* who = makeTextLabel(qText(preview_.account.handle && !preview_.account.handle->empty()
                                      ? *preview_.account.handle
                                      : preview_.account.displayName),
                            handleStyle, tl.textFaint, card_);
  who->setWordWrap(false);
  names->addWidget(who);
  header->addLayout(names, 1);
  ring_ = new CharRing(20, card_);
  ring_->setObjectName(QStringLiteral("version-ring-") + id);
  header->addWidget(ring_, 0, Qt::AlignVCenter);
  header->addSpacing(2);
  back_ = new ToolButton(TlIcon::back, QStringLiteral("Back to the main post"), 32, card_);
  back_->setObjectName(QStringLiteral("version-back-") + id);
  connect(back_, &QAbstractButton::clicked, this, [this] {
    applying_ = true;
    field_->setPlainText(qText(base_));
    field_->moveCursor(QTextCursor::End);
    applying_ = false;
    own_.reset();
    services_.composer()->notifier()->setVersionText(preview_.account.id, std::nullopt);
    refresh();
  });
  header->addWidget(back_, 0, Qt::AlignVCenter);
  if (customize) {
    auto* more = new ToolButton(
        TlIcon::more,
        QStringLiteral("More for ") + network + QStringLiteral(": title, media, link"), 32, card_);
    more->setObjectName(QStringLiteral("version-more-") + id);
    connect(more, &QAbstractButton::clicked, this, [this, customize] { customize(preview_); });
    header->addWidget(more, 0, Qt::AlignVCenter);
  }
  column->addLayout(header);
  column->addSpacing(6);

  const std::string tip = styleFor(preview_.account.platformId).tip;
  if (!tip.empty()) {
    auto* advice = new QHBoxLayout;
    advice->setSpacing(6);
    auto* icon = new QLabel(card_);
    icon->setPixmap(iconPixmap(TlIcon::info, 14, tl.textMuted));
    icon->setFixedSize(14, 14);
    advice->addWidget(icon, 0, Qt::AlignTop);
    TextStyle tipStyle = theme.text.bodySmall;
    tipStyle.size = 12;
    auto* tipLabel = makeTextLabel(qText(tip), tipStyle, tl.textMuted, card_);
    tipLabel->setObjectName(QStringLiteral("version-tip-") + id);
    advice->addWidget(tipLabel, 1);
    column->addLayout(advice);
    column->addSpacing(6);
  }

  auto* well = new TlWell(false, card_);
  well->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* wellLayout = new QVBoxLayout(well);
  wellLayout->setContentsMargins(12, 4, 12, 4);
  field_ = new QPlainTextEdit(well);
  field_->setObjectName(QStringLiteral("version-text-") + id);
  field_->setFrameShape(QFrame::NoFrame);
  field_->setPlaceholderText(QStringLiteral("The ") + network + QStringLiteral(" version"));
  field_->setAccessibleName(field_->placeholderText());
  field_->setTabChangesFocus(true);
  setThemedStyleSheet(field_, [=](const TlColors& tl) {
    return QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
        .arg(hexColor(tl.text));
  });
  // Six lines in view; longer versions scroll inside the field.
  field_->setFixedHeight(field_->fontMetrics().lineSpacing() * 6 + 12);
  field_->setPlainText(qText(own_.value_or(base_)));
  wellLayout->addWidget(field_);
  EmojiTargetField::attach(field_);
  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    if (applying_) return;
    set(field_->toPlainText().toStdString());
  });
  column->addWidget(well);

  over_ = makeTextLabel(QString(), theme.text.bodySmall, tl.textMuted, card_);
  over_->setObjectName(QStringLiteral("version-over-") + id);
  over_->setContentsMargins(0, 6, 0, 0);
  column->addWidget(over_);
  chips_ = new QWidget(card_);
  chipRow_ = new FlowLayout(chips_, 6, 6);
  chipRow_->setContentsMargins(0, 8, 0, 0);
  column->addWidget(chips_);
  refresh();
}

void VersionEditor::update(const TargetPreview& preview, std::string base,
                           std::optional<std::string> own) {
  preview_ = preview;
  base_ = std::move(base);
  own_ = std::move(own);
  // Never under the user's cursor: a field being typed in keeps what is typed.
  const QString current = qText(own_.value_or(base_));
  if (!field_->hasFocus() && field_->toPlainText() != current) {
    applying_ = true;
    field_->setPlainText(current);
    field_->moveCursor(QTextCursor::End);
    applying_ = false;
  }
  refresh();
}

void VersionEditor::set(const std::string& text) {
  if (trimSpace(text) == trimSpace(base_))
    own_.reset();
  else
    own_ = text;
  try {
    services_.composer()->notifier()->setVersionText(preview_.account.id, own_);
  } catch (...) {
    showToast(
        this,
        QStringLiteral("Could not keep this version: ") + failureReason(std::current_exception()),
        TlIcon::error);
  }
  refresh();
}

void VersionEditor::refresh() {
  const TlColors& tl = currentTheme().tl;
  const bool own = own_.has_value();
  ownPill_->setVisible(own);
  mainPill_->setVisible(!own);
  back_->setVisible(own);
  card_->setBorderColor(own ? std::optional<QColor>(withOpacity(tl.accent, 0.6)) : std::nullopt);

  const std::string text = field_->toPlainText().toStdString();
  const TextRules& rules = preview_.descriptor.text;
  const std::optional<int> limit = rules.maxLength;
  const int count =
      static_cast<int>(limit ? TextCounter::count(text, rules) : TextCounter::graphemes(text));
  ring_->setValues(count, limit, 1);
  const QString network = networkOf(preview_);
  const bool over = limit && count > *limit;
  over_->setVisible(over);
  if (over) {
    const bool asThread = rules.threads && preview_.account.tier != PlatformTier::handoff;
    if (asThread) {
      over_->setText(
          QStringLiteral("Longer than %1: %2 gets it as a thread.").arg(*limit).arg(network));
      setTextLabelColour(over_, tl.textMuted);
    } else {
      over_->setText(QStringLiteral("Longer than %1 allows (%2). Shorten it or use \"Fit to the "
                                    "limit\".")
                         .arg(network)
                         .arg(*limit));
      setTextLabelColour(over_, rules.threads ? tl.textMuted : tl.danger);
    }
  }

  clearLayout(chipRow_);
  const auto transforms = usefulTransforms(text, preview_.descriptor);
  chips_->setVisible(!transforms.empty());
  for (const VersionTransform transform : transforms) {
    const QString label = transform == VersionTransform::fit && limit
                              ? QStringLiteral("Fit to %1").arg(*limit)
                              : qText(std::string(versionTransformLabel(transform)));
    auto* chip = makeOutlinedButton(label, transformIcon(transform), chips_);
    chip->setObjectName(QStringLiteral("version-transform-") +
                        qText(std::string(enumName(transform))) + QStringLiteral("-") +
                        qText(preview_.account.id));
    connect(chip, &QPushButton::clicked, this, [this, transform] {
      const std::string next =
          applyTransform(transform, field_->toPlainText().toStdString(), preview_.descriptor);
      applying_ = true;
      field_->setPlainText(qText(next));
      field_->moveCursor(QTextCursor::End);
      applying_ = false;
      set(next);
    });
    chipRow_->addWidget(chip);
  }
}

DifferentiationPanel::DifferentiationPanel(AppServices& services,
                                           std::function<void(const TargetPreview&)> customize,
                                           QWidget* parent)
    : QWidget(parent), services_(services), customize_(std::move(customize)) {
  setObjectName(QStringLiteral("differentiation"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 16, 0, 0);
  column_->setSpacing(0);
  // Every edit is followed by the previews' `changed` in the same turn of the event loop; reading
  // the previews on the edit itself would rebuild them inside the key press.
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          &DifferentiationPanel::sync);
  sync();
}

bool DifferentiationPanel::composerEmpty() const {
  const ComposerState& state = services_.composer()->notifier()->state();
  return isBlank(state.joinedParts()) && state.media.empty();
}

void DifferentiationPanel::sync() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto& previews = services_.composer()->previews()->previews();
  setVisible(!previews.empty() && !composerEmpty());
  std::vector<std::string> ids;
  int count = 0;
  for (const auto& preview : previews) {
    ids.push_back(preview.account.id);
    const auto o = state.overrides.find(preview.account.id);
    if (o != state.overrides.end() && o->second.text) ++count;
  }
  const bool compact = window() && isCompactWidth(window()->width());
  if (!builtOpen_ || *builtOpen_ != state.differentiate || ids != builtIds_ ||
      (!state.differentiate && (count != builtCount_ || compact != builtCompact_))) {
    rebuild();
    return;
  }
  builtCount_ = count;
  if (!state.differentiate) return;
  if (resetAll_) resetAll_->setVisible(count > 0);
  const AppSettings& settings = services_.settings();
  for (const auto& preview : previews) {
    const auto editor = editors_.find(preview.account.id);
    if (editor == editors_.end()) continue;
    const auto o = state.overrides.find(preview.account.id);
    editor->second->update(preview,
                           baseVersionText(state, preview.account, preview.descriptor, settings),
                           o != state.overrides.end() ? o->second.text : std::nullopt);
  }
}

void DifferentiationPanel::rebuild() {
  clearLayout(column_);
  editors_.clear();
  resetAll_ = nullptr;
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto& previews = services_.composer()->previews()->previews();
  const AppSettings& settings = services_.settings();
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  builtOpen_ = state.differentiate;
  builtIds_.clear();
  int count = 0;
  for (const auto& preview : previews) {
    builtIds_.push_back(preview.account.id);
    const auto o = state.overrides.find(preview.account.id);
    if (o != state.overrides.end() && o->second.text) ++count;
  }
  builtCount_ = count;
  builtCompact_ = window() && isCompactWidth(window()->width());
  setVisible(!previews.empty() && !composerEmpty());
  if (previews.empty()) return;

  TextStyle eyebrowStyle = theme.text.labelSmall;
  eyebrowStyle.letterSpacing = 1.4;
  auto* card = new TlCard(this);
  card->setObjectName(state.differentiate ? QStringLiteral("differentiation-open-card")
                                          : QStringLiteral("differentiation-card"));
  column_->addWidget(card);
  column_->addStretch(1);  // given more height than it needs, the card keeps its own
  if (!state.differentiate) {
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SplitTile(card), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(
        makeTextLabel(QStringLiteral("DIFFERENTIATION"), eyebrowStyle, tl.textMuted, card));
    const QString summary =
        count > 0 ? QStringLiteral("%1 %2. Open to see them side by side.")
                        .arg(count)
                        .arg(count == 1 ? QStringLiteral("network has its own version")
                                        : QStringLiteral("networks have their own version"))
                  : QStringLiteral(
                        "What works on X rarely works on LinkedIn or Instagram. Give "
                        "each network its own version.");
    countLine_ = makeTextLabel(summary, theme.text.bodyMedium, tl.text, card);
    countLine_->setObjectName(QStringLiteral("differentiation-summary"));
    text->addWidget(countLine_);
    auto* open = makeOutlinedButton(QStringLiteral("Differentiate"), TlIcon::thread, card);
    open->setObjectName(QStringLiteral("differentiation-open"));
    connect(open, &QPushButton::clicked, this,
            [this] { services_.composer()->notifier()->setDifferentiate(true); });
    if (builtCompact_) {
      text->addSpacing(8);
      text->addWidget(open, 0, Qt::AlignLeft);
      row->addLayout(text, 1);
    } else {
      row->addLayout(text, 1);
      row->addWidget(open, 0, Qt::AlignVCenter);
    }
    return;
  }

  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  words->addWidget(
      makeTextLabel(QStringLiteral("DIFFERENTIATION"), eyebrowStyle, tl.textMuted, card));
  words->addWidget(makeTextLabel(QStringLiteral("A version for each network"),
                                 theme.text.titleMedium, tl.text, card));
  words->addWidget(makeTextLabel(QStringLiteral("Versions start as the main post. Edit any of "
                                                "them; the others keep following the main post."),
                                 theme.text.bodySmall, tl.textMuted, card));
  header->addLayout(words, 1);
  auto* close = new ToolButton(TlIcon::close, QStringLiteral("Close Differentiation"), 34, card);
  close->setObjectName(QStringLiteral("differentiation-close"));
  connect(close, &QAbstractButton::clicked, this, &DifferentiationPanel::close);
  header->addWidget(close, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addSpacing(12);
  // Kept while open and only shown with versions, so the first typed version does not rebuild
  // the editors under the user's cursor.
  resetAll_ = makeOutlinedButton(QStringLiteral("Reset all to the main post"), TlIcon::back, card);
  resetAll_->setObjectName(QStringLiteral("differentiation-reset-all"));
  resetAll_->setVisible(count > 0);
  connect(resetAll_, &QPushButton::clicked, this, [this] {
    std::vector<std::pair<std::string, std::optional<std::string>>> texts;
    for (const auto& id : builtIds_) texts.emplace_back(id, std::nullopt);
    services_.composer()->notifier()->setVersionTexts(texts);
  });
  auto* resetBox = new QVBoxLayout;
  resetBox->setContentsMargins(0, 0, 0, 8);
  resetBox->addWidget(resetAll_, 0, Qt::AlignLeft);
  column->addLayout(resetBox);
  for (size_t i = 0; i < previews.size(); ++i) {
    const auto& preview = previews[i];
    const auto o = state.overrides.find(preview.account.id);
    auto* editor = new VersionEditor(
        services_, preview, baseVersionText(state, preview.account, preview.descriptor, settings),
        o != state.overrides.end() ? o->second.text : std::nullopt, customize_, card);
    if (i > 0) column->addSpacing(12);
    column->addWidget(editor);
    editors_[preview.account.id] = editor;
  }
}

void DifferentiationPanel::close() {
  const int count = builtCount_;
  if (count > 0) {
    QPointer<DifferentiationPanel> alive(this);
    const bool confirmed =
        confirmDialog(this, QStringLiteral("Use the main post everywhere?"),
                      QStringLiteral("The %1 %2 you wrote will be discarded.")
                          .arg(count)
                          .arg(count == 1 ? QStringLiteral("version") : QStringLiteral("versions")),
                      QStringLiteral("Discard versions"), true);
    if (!alive || !confirmed) return;
  }
  ComposerNotifier& composer = *services_.composer()->notifier();
  std::vector<std::pair<std::string, std::optional<std::string>>> texts;
  for (const auto& id : builtIds_) texts.emplace_back(id, std::nullopt);
  composer.setVersionTexts(texts);
  composer.setDifferentiate(false);
}

}  // namespace tolvara
