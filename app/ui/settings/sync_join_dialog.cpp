#include "ui/settings/sync_join_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"

namespace tolvara {

SyncJoinDialog::SyncJoinDialog(const SyncJoinSummary& summary, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("sync-join-dialog"));
  setWindowTitle(QStringLiteral("Join the sync file?"));
  const TlColors& tl = currentTheme().tl;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(makeTextLabel(QStringLiteral("Join the sync file?"),
                                  currentTheme().text.titleLarge, tl.text, this));
  auto* content = new QWidget(this);
  content->setFixedWidth(480);
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 8, 0, 8);
  lines->setSpacing(0);
  auto* headline = makeTextLabel(QString::fromStdString(summary.headline),
                                 currentTheme().text.bodyMedium, tl.text, content);
  headline->setObjectName(QStringLiteral("sync-join-headline"));
  lines->addWidget(headline);
  for (const auto& detail : summary.details) {
    lines->addSpacing(4);
    auto* line = makeTextLabel(QString::fromStdString(detail), currentTheme().text.bodyMedium,
                               tl.textMuted, content);
    line->setObjectName(QStringLiteral("sync-join-detail"));
    lines->addWidget(line);
  }
  column->addWidget(content);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("sync-join-cancel"));
  connect(cancel, &QPushButton::clicked, this, [this] { answer(std::nullopt); });
  auto* swap = makeTextButton(QString::fromStdString(summary.switchLabel), std::nullopt, this);
  swap->setObjectName(QStringLiteral("sync-join-swap"));
  connect(swap, &QPushButton::clicked, this, [this] { answer(SyncJoinChoice::swap); });
  auto* join = makeFilledButton(QStringLiteral("Join"), std::nullopt, this);
  join->setObjectName(QStringLiteral("sync-join-join"));
  connect(join, &QPushButton::clicked, this, [this] { answer(SyncJoinChoice::join); });
  // The dialog asks whether to join: Return joins, as the filled button says; Escape cancels.
  cancel->setAutoDefault(false);
  swap->setAutoDefault(false);
  join->setDefault(true);
  actions->addWidget(cancel);
  actions->addWidget(swap);
  actions->addWidget(join);
  column->addLayout(actions);
  // Escape and closing the window count as cancelling.
  connect(this, &QDialog::finished, this, [this] { answer(std::nullopt); });
}

void SyncJoinDialog::answer(std::optional<SyncJoinChoice> choice) {
  if (answered_) return;
  answered_ = true;
  Q_EMIT answered(choice);
  if (isVisible()) done(choice ? QDialog::Accepted : QDialog::Rejected);
}

}  // namespace tolvara
