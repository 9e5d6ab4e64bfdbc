#include "ui/compose/account_grid_cells.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "brand/platform_tile.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/account_avatar.h"
#include "widgets/motion.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {

QString cellText(const std::string& s) {
  return QString::fromStdString(s);
}

// Paints lines one under the other, each in a box of the style's line height.
void paintCellLines(QPainter& p, const QStringList& lines, double x, double y, double width,
                    double lineHeight) {
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(x, y + i * lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               lines[i]);
}

constexpr double kCellInset = 5;  // the 1-pixel border and 4 of inner space

}  // namespace

void fadeInAccountGridPiece(QWidget* piece) {
  fadeInWidget(piece, currentTheme().motion(140), easeOutCubic());
}

QWidget* makeAccountFace(const ConnectedAccount& account, int size, QWidget* parent) {
  if (account.avatarUrl && account.avatarUrl->starts_with("http"))
    return new AccountAvatar(account, size, false, parent);
  auto* tile = new PlatformTile(cellText(account.platformId), size, parent);
  tile->setCircular(true);
  return tile;
}

void setAccountFaceDimmed(QWidget* face, bool dimmed) {
  if (auto* avatar = qobject_cast<AccountAvatar*>(face))
    avatar->setDimmed(dimmed);
  else if (auto* tile = qobject_cast<PlatformTile*>(face))
    tile->setMuted(dimmed);
}

QStringList elidedTextLines(const QString& text, const QFont& font, double width, int maxLines) {
  QStringList lines;
  if (text.isEmpty() || maxLines <= 0) return lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    if (lines.size() == maxLines - 1) {
      // The last line allowed takes the rest of the text, cut to fit.
      lines << QFontMetricsF(font).elidedText(text.mid(line.textStart()).simplified(),
                                              Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// ---- AccountCell -----------------------------------------------------------------------

AccountCell::AccountCell(AccountEntry entry, AccountGridForm form, QWidget* parent)
    : QAbstractButton(parent), entry_(std::move(entry)), form_(form) {
  setObjectName(QStringLiteral("account-cell-box-") + cellText(entry_.account.id));
  setAttribute(Qt::WA_Hover);
  setCheckable(true);
  look_.setStartValue(0.0);
  look_.setEndValue(1.0);
  look_.setEasingCurve(easeOutCubic());
  connect(&look_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // New colours apply at once; only the cell's own state changes animate.
  followThemeChanges(this, [this] {
    toFill_ = QColor();
    toBorder_ = QColor();
    restyle();
  });
  applyEntry();
}

void AccountCell::setEntry(AccountEntry entry) {
  const bool sameFace = entry.account.avatarUrl == entry_.account.avatarUrl &&
                        entry.account.platformId == entry_.account.platformId;
  entry_ = std::move(entry);
  if (!sameFace) {
    delete face_;
    face_ = nullptr;
  }
  applyEntry();
}

void AccountCell::setForm(AccountGridForm form) {
  if (form == form_) return;
  form_ = form;
  delete face_;
  face_ = nullptr;
  applyEntry();
}

void AccountCell::applyEntry() {
  setObjectName(QStringLiteral("account-cell-box-") + cellText(entry_.account.id));
  setCursor(entry_.enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  setFocusPolicy(entry_.enabled ? Qt::StrongFocus : Qt::NoFocus);
  setToolTip(entry_.tooltip());
  setAccessibleName(entry_.semanticLabel());
  setChecked(entry_.posting());
  const int faceSize = form_ == AccountGridForm::names || entry_.handle ? 18 : 20;
  if (!face_) {
    face_ = makeAccountFace(entry_.account, faceSize, this);
    face_->setAttribute(Qt::WA_TransparentForMouseEvents);
    face_->show();
  }
  const bool showsReason = form_ == AccountGridForm::names && entry_.leftOutReason.has_value();
  if (showsReason && !reason_) {
    reason_ = new QLabel(this);
    reason_->setObjectName(QStringLiteral("account-cell-reason-") + cellText(entry_.account.id));
    reason_->setAttribute(Qt::WA_TransparentForMouseEvents);
    reason_->setFont(gridTextFont(GridTextStyle::handle));
    reason_->show();
  } else if (!showsReason && reason_) {
    delete reason_;
    reason_ = nullptr;
  }
  restyle();
}

void AccountCell::restyle() {
  const TlColors& tl = currentTheme().tl;
  if (reason_)
    reason_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(hexColor(tl.textMuted)));
  followLook();
  placeChildren();
  update();
}

// Fill and border move to those of the cell's state over the control duration.
void AccountCell::followLook() {
  const TlColors& tl = currentTheme().tl;
  const bool hovered = underMouse() && entry_.enabled;
  const bool posting = entry_.posting();
  const QColor fill = !entry_.enabled ? tl.surfaceSunken
                      : posting       ? tl.accentSoft
                      : hovered       ? tl.surfaceHover
                                      : tl.surface;
  const QColor border = posting                   ? withOpacity(tl.accent, 0.45)
                        : hovered && !tl.seamless ? tl.borderStrong
                                                  : tl.border;
  if (fill == toFill_ && border == toBorder_) return;
  const bool animate = toFill_.isValid() && currentTheme().motion(140) > 0 && isVisible();
  const double t =
      look_.state() == QAbstractAnimation::Running ? look_.currentValue().toDouble() : 1.0;
  fromFill_ = animate ? mixColors(fromFill_, toFill_, t) : fill;
  fromBorder_ = animate ? mixColors(fromBorder_, toBorder_, t) : border;
  toFill_ = fill;
  toBorder_ = border;
  look_.stop();
  if (animate) {
    look_.setDuration(currentTheme().motion(140));
    look_.start();
  }
}

void AccountCell::placeChildren() {
  const double w = width();
  const double h = height();
  if (face_) {
    if (form_ == AccountGridForm::names) {
      face_->move(static_cast<int>(kCellInset), 4);
    } else if (!entry_.handle) {
      face_->move(qRound((w - 20) / 2), qRound((h - 37) / 2));
    } else {
      const double handle = gridTextLineHeight(GridTextStyle::handle);
      face_->move(static_cast<int>(kCellInset), qRound((h - 18 - 2 - handle) / 2));
    }
  }
  if (reason_ && entry_.leftOutReason) {
    const double inner = w - 2 * kCellInset;
    const auto measure = themeGridTextMeasure();
    const double name = measure.size(entry_.name, GridTextStyle::name, 2, inner).height();
    const double handle = entry_.handle ? gridTextLineHeight(GridTextStyle::handle) : 0;
    const QStringList lines = elidedTextLines(*entry_.leftOutReason, reason_->font(), inner, 2);
    reason_->setText(lines.join(QLatin1Char('\n')));
    reason_->setGeometry(static_cast<int>(kCellInset), qRound(24 + name + handle),
                         static_cast<int>(inner),
                         qRound(lines.size() * gridTextLineHeight(GridTextStyle::handle)) + 1);
  }
}

void AccountCell::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeChildren();
}

void AccountCell::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  followLook();
}

void AccountCell::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  followLook();
}

void AccountCell::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
}

void AccountCell::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  update();
}

void AccountCell::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t =
      look_.state() == QAbstractAnimation::Running ? look_.currentValue().toDouble() : 1.0;
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double r = Radii::circular(6);
  p.setPen(QPen(mixColors(fromBorder_, toBorder_, t), 1));
  p.setBrush(mixColors(fromFill_, toFill_, t));
  p.drawRoundedRect(box, r, r);
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), r, r);
  }

  const bool posting = entry_.posting();
  const QColor quiet = entry_.enabled ? tl.textFaint : tl.textMuted;
  const QColor tierColour = posting ? toneColors(tierTone(entry_.account.tier), tl).color : quiet;
  const TlIcon mark = !entry_.enabled  ? TlIcon::notAllowed
                      : posting        ? TlIcon::check
                      : entry_.artSite ? TlIcon::palette
                                       : TlIcon::circle;
  const QColor markColour = posting ? tl.accent : quiet;
  const double w = width();
  const double h = height();
  const double inner = w - 2 * kCellInset;
  const double handleLine = gridTextLineHeight(GridTextStyle::handle);
  const QFont handleFont = gridTextFont(GridTextStyle::handle);
  const QColor handleColour = posting || !entry_.enabled ? tl.textMuted : tl.textFaint;
  // Tier icon and mark at the right end of a row whose top is `top`.
  const auto paintMarks = [&](double right, double top) {
    paintIcon(p, mark, QRectF(right - 15, top + 1.5, 15, 15), markColour);
    paintIcon(p, tierIcon(entry_.account.tier), QRectF(right - 15 - 2 - 13, top + 2.5, 13, 13),
              tierColour);
  };

  if (form_ == AccountGridForm::names) {
    paintMarks(w - kCellInset, 4);
    QFont nameFont = gridTextFont(GridTextStyle::name);
    nameFont.setStrikeOut(entry_.enabled && !posting && !entry_.artSite);
    p.setFont(nameFont);
    p.setPen(posting ? tl.text : tl.textMuted);
    const QStringList name = elidedTextLines(entry_.name, nameFont, inner, 2);
    const double nameLine = gridTextLineHeight(GridTextStyle::name);
    paintCellLines(p, name, kCellInset, 24, inner, nameLine);
    if (entry_.handle) {
      p.setFont(handleFont);
      p.setPen(handleColour);
      paintCellLines(
          p, {QFontMetricsF(handleFont).elidedText(*entry_.handle, Qt::ElideRight, inner)},
          kCellInset, 24 + std::max<qsizetype>(1, name.size()) * nameLine, inner, handleLine);
    }
    return;
  }
  if (!entry_.handle) {
    const double top = (h - 37) / 2 + 22;
    const double right = (w + 30) / 2;
    paintMarks(right, top - 1.5);
    return;
  }
  const double top = (h - 18 - 2 - handleLine) / 2;
  paintMarks(w - kCellInset, top);
  p.setFont(handleFont);
  p.setPen(handleColour);
  paintCellLines(p, {QFontMetricsF(handleFont).elidedText(*entry_.handle, Qt::ElideRight, inner)},
                 kCellInset, top + 20, inner, handleLine);
}

// ---- AccountSelectionGrid --------------------------------------------------------------

AccountSelectionGrid::AccountSelectionGrid(std::vector<AccountEntry> entries, AccountGridForm form,
                                           QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), form_(form) {
  setObjectName(QStringLiteral("account-selection-grid"));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  heading_ = new QWidget(this);
  heading_->setObjectName(QStringLiteral("account-grid-art-heading"));
  headingIcon_ = new QLabel(heading_);
  headingText_ = new QLabel(kArtSitesHeading, heading_);
  headingText_->setObjectName(QStringLiteral("account-grid-art-heading-text"));
  headingText_->setWordWrap(true);
  headingText_->setFont(gridTextFont(GridTextStyle::small));
  const auto restyleHeading = [this] {
    const TlColors& tl = currentTheme().tl;
    headingIcon_->setPixmap(iconPixmap(TlIcon::palette, 13, tl.textMuted));
    headingText_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(hexColor(tl.textMuted)));
    headingText_->setFont(gridTextFont(GridTextStyle::small));
    forgetHeights();
    relayout();
  };
  restyleHeading();
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, restyleHeading);
  makeCells();
}

void AccountSelectionGrid::makeCells() {
  for (auto* cell : cells_) delete cell;
  cells_.clear();
  for (const auto& entry : entries_) {
    auto* cell = new AccountCell(entry, form_, this);
    connect(cell, &QAbstractButton::clicked, this, [this, cell] {
      // Copied: answering the tap may give the grid new entries.
      const AccountEntry entry = cell->entry();
      if (entry.enabled && onTap_) onTap_(entry);
    });
    cell->show();
    cells_.push_back(cell);
  }
  forgetHeights();
  relayout();
}

void AccountSelectionGrid::setEntries(std::vector<AccountEntry> entries) {
  const bool sameAccounts = entries.size() == entries_.size() &&
                            std::equal(entries.begin(), entries.end(), entries_.begin(),
                                       [](const AccountEntry& a, const AccountEntry& b) {
                                         return a.account.id == b.account.id;
                                       });
  entries_ = std::move(entries);
  if (!sameAccounts) {
    makeCells();
    return;
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setEntry(entries_[i]);
  forgetHeights();
  relayout();
}

void AccountSelectionGrid::setForm(AccountGridForm form) {
  if (form == form_) return;
  form_ = form;
  for (auto* cell : cells_) cell->setForm(form);
  forgetHeights();
  relayout();
}

AccountCell* AccountSelectionGrid::cellFor(const std::string& accountId) const {
  for (auto* cell : cells_)
    if (cell->entry().account.id == accountId) return cell;
  return nullptr;
}

void AccountSelectionGrid::forgetHeights() {
  measuredWidth_ = -1;
  updateGeometry();
}

int AccountSelectionGrid::heightForWidth(int width) const {
  if (width != measuredWidth_) {
    measuredWidth_ = width;
    measuredHeight_ = static_cast<int>(
        std::ceil(accountGridHeight(entries_, form_, width, themeGridTextMeasure())));
  }
  return measuredHeight_;
}

QSize AccountSelectionGrid::sizeHint() const {
  const int w = width() > 0 ? width() : 320;
  return {w, heightForWidth(w)};
}

QSize AccountSelectionGrid::minimumSizeHint() const {
  return {2 * 48 + 4, heightForWidth(width() > 0 ? width() : 320)};
}

void AccountSelectionGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void AccountSelectionGrid::relayout() {
  if (width() <= 0 || cells_.size() != entries_.size()) return;
  const AccountGridLayout layout =
      accountGridLayout(entries_, form_, width(), themeGridTextMeasure());
  columns_ = layout.columns;
  for (const auto& place : layout.cells) {
    const QRectF& b = place.box;
    cells_[place.entry]->setGeometry(qRound(b.x()), qRound(b.y()),
                                     qRound(b.right()) - qRound(b.x()),
                                     qRound(b.bottom()) - qRound(b.y()));
  }
  heading_->setVisible(layout.artHeading.has_value());
  if (layout.artHeading) {
    const QRectF& b = *layout.artHeading;
    heading_->setGeometry(0, qRound(b.y()), width(), static_cast<int>(std::ceil(b.height())));
    headingIcon_->setGeometry(0, 2, 13, 13);
    headingText_->setGeometry(17, 0, width() - 17, static_cast<int>(std::ceil(b.height())));
  }
  const int height = static_cast<int>(std::ceil(layout.height));
  if (minimumHeight() != height) setMinimumHeight(height);
}

}  // namespace tolvara
