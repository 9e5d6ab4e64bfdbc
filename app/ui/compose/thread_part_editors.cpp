#include "ui/compose/thread_part_editors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "text/text_counter.h"
#include "text/text_splitter.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString partTextWithoutTrailingSpace(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

}  // namespace

PartBudget partBudget(const QString& text, const std::vector<TargetPreview>& previews,
                      const AppSettings& settings) {
  PartBudget record{static_cast<int>(TextCounter::graphemes(text.toStdString())), std::nullopt, 1};
  double best = -1;
  const std::string trimmed = partTextWithoutTrailingSpace(text).toStdString();
  const bool splits = settings.overflow == OverflowStrategy::threadOrError ||
                      settings.overflow == OverflowStrategy::threadOrTruncate;
  for (const auto& preview : previews) {
    const TextRules& rules = preview.descriptor.text;
    if (!rules.maxLength || !rules.threads) continue;
    if (preview.account.tier == PlatformTier::handoff) continue;
    if (preview.target.overrides.text) continue;
    // A numbered thread writes its " (i/n)" label into every part, this one too.
    const size_t threadParts = preview.variant.threadParts.size();
    const int allowance = settings.threadNumbering && threadParts > 1
                              ? static_cast<int>(TextSplitter::suffixLength(threadParts))
                              : 0;
    const int used = static_cast<int>(TextCounter::count(trimmed, rules)) + allowance;
    const double ratio = static_cast<double>(used) / std::max(1, *rules.maxLength);
    if (ratio <= best) continue;
    int parts = 1;
    if (used > *rules.maxLength && splits)
      parts = std::max<int>(
          2,
          static_cast<int>(TextSplitter::split(trimmed, rules, settings.threadNumbering).size()));
    record = {used, *rules.maxLength, parts};
    best = ratio;
  }
  return record;
}

ThreadPartEditors::ThreadPartEditors(AppServices& services, MediaFilePicker picker, QWidget* parent)
    : QWidget(parent), services_(services), picker_(std::move(picker)) {
  setObjectName(QStringLiteral("thread-part-editors"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  column_ = new QVBoxLayout;
  column_->setSpacing(0);
  outer->addLayout(column_);
  add_ = makeTextButton(QStringLiteral("Add to thread"), TlIcon::thread, this);
  add_->setObjectName(QStringLiteral("thread-add-part"));
  outer->addSpacing(8);
  outer->addWidget(add_, 0, Qt::AlignLeft);
  connect(add_, &QPushButton::clicked, this, [this] {
    const auto index = services_.composer()->notifier()->addPart();
    QPointer<ThreadPartEditors> self(this);
    QTimer::singleShot(0, this, [self, index] {
      if (self && self->field(static_cast<int>(index)))
        self->field(static_cast<int>(index))->setFocus();
    });
  });
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          &ThreadPartEditors::sync);
  // The media layout is a setting; the cards are made for one of them.
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this, &ThreadPartEditors::sync);
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this,
          &ThreadPartEditors::refreshRings);
  // Light and dark switch without making the cards again, so a field keeps the focus.
  followThemeChanges(this, [this] { restyle(); });
  sync();
}

PostTextEdit* ThreadPartEditors::field(int index) const {
  return index >= 1 && index <= static_cast<int>(fields_.size()) ? fields_[index - 1] : nullptr;
}

CharRing* ThreadPartEditors::ring(int index) const {
  return index >= 1 && index <= static_cast<int>(rings_.size()) ? rings_[index - 1] : nullptr;
}

void ThreadPartEditors::sync() {
  const auto& state = services_.composer()->notifier()->state();
  if (undoValid_ && !undoValid_()) {
    undoValid_ = {};
    if (auto* host = ToastHost::of(this)) host->hideCurrent();
  }
  add_->setVisible(!state.additionalParts.empty() || !state.isEmpty());
  const bool perPart = mediaPerPart(state, services_.settingsNotifier()->state());
  if (state.revision == revision_ && fields_.size() == state.additionalParts.size() &&
      perPart == perPart_) {
    refreshMedia();
    return;
  }
  revision_ = state.revision;
  rebuild();
}

void ThreadPartEditors::refreshRings() {
  const auto& state = services_.composer()->notifier()->state();
  const auto& previews = services_.composer()->previews()->previews();
  for (size_t i = 0; i < rings_.size() && i < state.additionalParts.size(); ++i) {
    const auto b = partBudget(QString::fromStdString(state.additionalParts[i]), previews,
                              services_.settingsNotifier()->state());
    rings_[i]->setValues(b.used, b.maximum, b.parts);
  }
}

void ThreadPartEditors::refreshMedia() {
  const auto& state = services_.composer()->notifier()->state();
  // Which media each part holds; typing leaves it alone.
  QString signature;
  for (size_t k = 0; k < fields_.size(); ++k) {
    signature += QLatin1Char('\n');
    for (const auto& m : state.mediaOfPart(static_cast<std::int64_t>(k + 1)))
      signature += QString::fromStdString(m.id + "|" + m.altText.value_or("") + "|" +
                                          m.fileName.value_or("")) +
                   QLatin1Char(' ');
  }
  if (signature == mediaSignature_) return;
  mediaSignature_ = signature;
  for (size_t k = 0; k < fields_.size(); ++k) {
    const auto media = state.mediaOfPart(static_cast<std::int64_t>(k + 1));
    if (k < addMedia_.size()) addMedia_[k]->setCount(static_cast<int>(media.size()));
    if (k >= thumbs_.size()) continue;
    QWidget* box = thumbs_[k];
    clearLayout(box->layout());
    for (const auto& m : media) {
      auto* thumb = new MediaThumb(m, 56, 10.0, box);
      const QString tip = m.altText && !m.altText->empty()     ? QString::fromStdString(*m.altText)
                          : m.fileName && !m.fileName->empty() ? QString::fromStdString(*m.fileName)
                                                               : QStringLiteral("Attachment");
      thumb->setToolTip(tip);
      box->layout()->addWidget(thumb);
    }
    box->setVisible(!media.empty());
  }
}

void ThreadPartEditors::restyle() {
  const TlColors& tl = currentTheme().tl;
  for (const auto& part : chrome_) {
    part.connector->setStyleSheet(QStringLiteral("background: %1;").arg(hexColor(tl.border)));
    part.icon->setPixmap(iconPixmap(TlIcon::thread, 16, tl.textMuted));
    part.label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(hexColor(tl.textMuted)));
  }
}

void ThreadPartEditors::rebuild() {
  const auto& state = services_.composer()->notifier()->state();
  fields_.clear();
  rings_.clear();
  addMedia_.clear();
  thumbs_.clear();
  chrome_.clear();
  mediaSignature_.clear();
  clearLayout(column_);
  perPart_ = mediaPerPart(state, services_.settingsNotifier()->state());
  const int count = static_cast<int>(state.additionalParts.size());
  for (int k = 0; k < count; ++k) {
    const int index = k + 1;
    auto* connector = new QFrame;
    connector->setFixedSize(2, 12);
    auto* connectorRow = new QHBoxLayout;
    connectorRow->setContentsMargins(28, 0, 0, 0);
    connectorRow->addWidget(connector);
    connectorRow->addStretch(1);
    column_->addLayout(connectorRow);
    auto* card = new TlCard;
    card->setObjectName(QStringLiteral("thread-part-") + QString::number(index));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 8, 12, 12);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(card);
    auto* label = new QLabel(QStringLiteral("Part ") + QString::number(index + 1), card);
    chrome_.push_back({connector, icon, label});
    auto* ring = new CharRing(20, card);
    header->addWidget(icon);
    header->addWidget(label);
    header->addStretch(1);
    header->addWidget(ring);
    header->addSpacing(4);
    const QString n = QString::number(index + 1);
    if (perPart_) {
      auto* addMedia = new ToolButton(
          TlIcon::photo, QStringLiteral("Add photos, videos or sound to part ") + n, 32, card);
      addMedia->setObjectName(QStringLiteral("part-add-media-") + QString::number(index));
      header->addWidget(addMedia);
      addMedia_.push_back(addMedia);
      connect(addMedia, &QAbstractButton::clicked, this,
              [this, index] { pickAndAttachMedia(this, services_, picker_, index); });
    }
    auto* up = new ToolButton(TlIcon::arrowUp,
                              QStringLiteral("Move part ") + n + QStringLiteral(" up"), 32, card);
    up->setObjectName(QStringLiteral("part-move-up-") + QString::number(index));
    header->addWidget(up);
    if (index < count) {
      auto* down = new ToolButton(
          TlIcon::arrowDown, QStringLiteral("Move part ") + n + QStringLiteral(" down"), 32, card);
      down->setObjectName(QStringLiteral("part-move-down-") + QString::number(index));
      header->addWidget(down);
      connect(down, &QAbstractButton::clicked, this,
              [this, index] { services_.composer()->notifier()->movePart(index, index + 1); });
    }
    auto* remove = new ToolButton(TlIcon::clear, QStringLiteral("Remove part ") + n, 32, card);
    remove->setObjectName(QStringLiteral("part-remove-") + QString::number(index));
    header->addWidget(remove);
    cardColumn->addLayout(header);
    auto* field = new PostTextEdit(2, 17, card);
    field->setObjectName(QStringLiteral("part-text-") + QString::number(index));
    field->setPlaceholderText(QStringLiteral("Continue the thread"));
    field->setTextQuietly(QString::fromStdString(state.additionalParts[k]));
    cardColumn->addWidget(field);
    if (perPart_) {
      // The tray (and its space) stays out of sight while the part has no media.
      auto* trayBox = new QWidget(card);
      auto* trayColumn = new QVBoxLayout(trayBox);
      trayColumn->setContentsMargins(0, 0, 0, 8);
      auto* tray = new MediaTray(services_, index, picker_, trayBox);
      trayColumn->addWidget(tray);
      trayBox->setVisible(tray->hasMedia());
      connect(tray, &MediaTray::mediaShownChanged, trayBox, &QWidget::setVisible);
      cardColumn->addWidget(trayBox);
    } else {
      auto* thumbs = new QWidget(card);
      thumbs->setObjectName(QStringLiteral("part-media-") + QString::number(index));
      new FlowLayout(thumbs, 8, 8);
      thumbs->layout()->setContentsMargins(0, 4, 0, 0);
      thumbs->hide();
      cardColumn->addWidget(thumbs);
      thumbs_.push_back(thumbs);
    }
    column_->addWidget(card);
    fields_.push_back(field);
    rings_.push_back(ring);
    connect(field, &PostTextEdit::edited, this, [this, index](const QString& t) {
      services_.composer()->previews()->typed(
          [&] { services_.composer()->notifier()->setPart(index, t.toStdString()); });
    });
    connect(up, &QAbstractButton::clicked, this,
            [this, index] { services_.composer()->notifier()->movePart(index, index - 1); });
    connect(remove, &QAbstractButton::clicked, this, [this, index] { this->remove(index); });
  }
  restyle();
  refreshMedia();
  refreshRings();
}

void ThreadPartEditors::remove(int index) {
  auto* notifier = services_.composer()->notifier();
  const auto& state = notifier->state();
  const std::string text = state.additionalParts[static_cast<size_t>(index - 1)];
  std::vector<std::string> mediaIds;
  for (const auto& m : state.mediaOfPart(index)) mediaIds.push_back(m.id);
  notifier->removePart(index);
  const auto revision = notifier->state().revision;
  undoValid_ = [notifier, revision] { return notifier->state().revision == revision; };
  QPointer<ThreadPartEditors> self(this);
  showToast(this, QStringLiteral("Part ") + QString::number(index + 1) + QStringLiteral(" removed"),
            TlIcon::info, QStringLiteral("Undo"),
            [self, notifier, index, text, mediaIds, revision] {
              if (!self) return;
              self->undoValid_ = {};
              notifier->undoRemovePart(index, text, mediaIds, revision);
            });
}

}  // namespace tolvara
