#include "ui/posts/post_page_parts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/page_layout.h"

namespace tolvara {

PostsPageHeader::PostsPageHeader(const QString& eyebrow, const QString& title, QWidget* parent)
    : QWidget(parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  outer_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* brow = new QLabel(eyebrow.toUpper(), this);
  brow->setObjectName(QStringLiteral("page-eyebrow"));
  QFont browFont = theme.text.labelSmall.font();
  browFont.setWeight(QFont::Bold);
  browFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  brow->setFont(browFont);
  brow->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.accent)));
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("page-title"));
  heading->setFont(theme.text.headlineMedium.font());
  heading->setWordWrap(true);
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  subtitle_ = new QLabel(this);
  subtitle_->setObjectName(QStringLiteral("page-subtitle"));
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  subtitle_->setFont(theme.text.bodyMedium.font());
  subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  subtitle_->hide();
  texts->addWidget(brow);
  texts->addWidget(heading);
  texts->addWidget(subtitle_);
  outer_->addLayout(texts, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  outer_->addLayout(actions_);
}

void PostsPageHeader::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void PostsPageHeader::addAction(QWidget* action) {
  action->setParent(this);
  actions_->addWidget(action);
}

void PostsPageHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int width = window() ? window()->width() : event->size().width();
  const auto direction = isCompactWidth(width) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (outer_->direction() != direction) {
    outer_->setDirection(direction);
    outer_->setAlignment(actions_, direction == QBoxLayout::TopToBottom
                                       ? Qt::AlignLeft
                                       : Qt::AlignRight | Qt::AlignVCenter);
  }
}

QWidget* makeSectionHeader(std::optional<TlIcon> icon, const QString& title,
                           const QString& subtitle, QWidget* trailing, QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("section-header"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  if (icon) {
    auto* mark = new QLabel(box);
    mark->setPixmap(iconPixmap(*icon, 18, tl.accent));
    row->addWidget(mark, 0, Qt::AlignTop);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* heading = new QLabel(title, box);
  heading->setObjectName(QStringLiteral("section-title"));
  heading->setFont(theme.text.titleMedium.font());
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  texts->addWidget(heading);
  if (!subtitle.isEmpty()) {
    auto* sub = new QLabel(subtitle, box);
    sub->setObjectName(QStringLiteral("section-subtitle"));
    sub->setWordWrap(true);
    sub->setFont(theme.text.bodySmall.font());
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
    texts->addWidget(sub);
  }
  row->addLayout(texts, 1);
  if (trailing) row->addWidget(trailing);
  return box;
}

QWidget* makeEmptyState(TlIcon icon, const QString& title, const QString& message, QWidget* action,
                        QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("empty-state"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 32, 16, 32);
  column->setSpacing(10);
  auto* tile = new QLabel(box);
  tile->setFixedSize(64, 64);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(iconPixmap(icon, 28, tl.accent));
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                          .arg(hexColor(tl.accentSoft))
                          .arg(Radii::circular(20)));
  column->addWidget(tile, 0, Qt::AlignHCenter);
  auto* heading = new QLabel(title, box);
  heading->setObjectName(QStringLiteral("empty-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setAlignment(Qt::AlignHCenter);
  heading->setWordWrap(true);
  heading->setFont(theme.text.titleLarge.font());
  heading->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
  column->addWidget(heading);
  auto* body = new QLabel(message, box);
  body->setObjectName(QStringLiteral("empty-message"));
  body->setTextFormat(Qt::PlainText);
  body->setAlignment(Qt::AlignHCenter);
  body->setWordWrap(true);
  body->setMaximumWidth(420);
  body->setFont(theme.text.bodyMedium.font());
  body->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
  column->addWidget(body, 0, Qt::AlignHCenter);
  if (action) {
    action->setParent(box);
    column->addSpacing(6);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  return box;
}

QPushButton* makeOutlinedButton(const QString& label, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* button = new QPushButton(label, parent);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(34);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1;"
                                       " border: 1px solid %2; border-radius: %3px;"
                                       " padding: 4px 14px; font-weight: 600; }"
                                       " QPushButton:hover { background: %4; }"
                                       " QPushButton:disabled { color: %5; }")
                            .arg(hexColor(tl.text), hexColor(tl.borderStrong))
                            .arg(Radii::circular(10))
                            .arg(hexColor(tl.surfaceHover), hexColor(tl.textFaint)));
  return button;
}

TileGrid::TileGrid(int minTileWidth, int spacing, int maxColumns, QWidget* parent)
    : QWidget(parent), minTile_(minTileWidth), spacing_(spacing), maxColumns_(maxColumns) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(spacing);
}

void TileGrid::addTile(QWidget* tile) {
  tile->setParent(this);
  tiles_.push_back(tile);
  columns_ = 0;
  arrange(width() > 0 ? width() : minTile_);
}

void TileGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(event->size().width());
}

void TileGrid::arrange(int width) {
  const int columns = responsiveGridColumns(width, minTile_, spacing_, maxColumns_);
  if (columns == columns_) return;
  columns_ = columns;
  for (auto* tile : tiles_) grid_->removeWidget(tile);
  for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
  for (size_t i = 0; i < tiles_.size(); ++i)
    grid_->addWidget(tiles_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns,
                     Qt::AlignTop);
  for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
}

}  // namespace tolvara
