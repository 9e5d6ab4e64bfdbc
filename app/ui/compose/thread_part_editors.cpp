#include "ui/compose/thread_part_editors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "widgets/buttons.h"
#include "widgets/char_ring.h"
#include "widgets/layout_clearing.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

int partGraphemes(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() >= 0) ++n;
  return std::max(0, n - 1 + (text.isEmpty() ? 1 : 0));
}

struct PartBudget {
  int used = 0;
  std::optional<int> maximum;
  int parts = 1;
};

// The tightest network that threads, is no hand-off and has no own version text.
PartBudget partBudget(const QString& text, const std::vector<TargetPreview>& previews,
                      const AppSettings& settings) {
  PartBudget record{partGraphemes(text), std::nullopt, 1};
  double best = -1;
  const std::string trimmed = text.trimmed().toStdString();
  for (const auto& preview : previews) {
    const TextRules& rules = preview.descriptor.text;
    if (!rules.maxLength || !rules.threads) continue;
    if (preview.account.tier == PlatformTier::handoff) continue;
    if (preview.target.overrides.text) continue;
    const int used = static_cast<int>(TextCounter::count(trimmed, rules));
    const double ratio = static_cast<double>(used) / std::max(1, *rules.maxLength);
    if (ratio <= best) continue;
    const bool splits = settings.overflow == OverflowStrategy::threadOrError ||
                        settings.overflow == OverflowStrategy::threadOrTruncate;
    record = {used, *rules.maxLength, used > *rules.maxLength && splits ? 2 : 1};
    best = ratio;
  }
  return record;
}

}  // namespace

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
  connect(services_.composer()->previews(), &ComposerPreviews::changed, this, [this] {
    const auto& state = services_.composer()->notifier()->state();
    const auto& previews = services_.composer()->previews()->previews();
    for (size_t i = 0; i < rings_.size() && i < state.additionalParts.size(); ++i) {
      const auto b = partBudget(QString::fromStdString(state.additionalParts[i]), previews,
                                services_.settings());
      rings_[i]->setValues(b.used, b.maximum, b.parts);
    }
  });
  sync();
}

PostTextEdit* ThreadPartEditors::field(int index) const {
  return index >= 1 && index <= static_cast<int>(fields_.size()) ? fields_[index - 1] : nullptr;
}

void ThreadPartEditors::sync() {
  const auto& state = services_.composer()->notifier()->state();
  if (undoValid_ && !undoValid_()) {
    undoValid_ = {};
    if (auto* host = ToastHost::of(this)) host->hideCurrent();
  }
  add_->setVisible(!state.additionalParts.empty() || !state.isEmpty());
  if (state.revision == revision_ && fields_.size() == state.additionalParts.size()) return;
  revision_ = state.revision;
  rebuild();
}

void ThreadPartEditors::rebuild() {
  const auto& state = services_.composer()->notifier()->state();
  fields_.clear();
  rings_.clear();
  clearLayout(column_);
  const TlColors& tl = currentTheme().tl;
  const int count = static_cast<int>(state.additionalParts.size());
  for (int k = 0; k < count; ++k) {
    const int index = k + 1;
    auto* connector = new QFrame;
    connector->setFixedSize(2, 12);
    connector->setStyleSheet(QStringLiteral("background: %1;").arg(hexColor(tl.border)));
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
    icon->setPixmap(iconPixmap(TlIcon::thread, 16, tl.textMuted));
    auto* label = new QLabel(QStringLiteral("Part ") + QString::number(index + 1), card);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(hexColor(tl.textMuted)));
    auto* ring = new CharRing(20, card);
    header->addWidget(icon);
    header->addWidget(label);
    header->addStretch(1);
    header->addWidget(ring);
    header->addSpacing(4);
    const QString n = QString::number(index + 1);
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
    if (mediaPerPart(state, services_.settings()) && !state.mediaOfPart(index).empty())
      cardColumn->addWidget(new MediaTray(services_, index, picker_, card));
    column_->addWidget(card);
    fields_.push_back(field);
    rings_.push_back(ring);
    connect(field, &PostTextEdit::edited, this, [this, index](const QString& t) {
      services_.composer()->notifier()->setPart(index, t.toStdString());
    });
    connect(up, &QAbstractButton::clicked, this,
            [this, index] { services_.composer()->notifier()->movePart(index, index - 1); });
    connect(remove, &QAbstractButton::clicked, this, [this, index] { this->remove(index); });
  }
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
