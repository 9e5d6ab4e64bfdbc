#include "ui/sheets/guide_sheet.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include "brand/platform_tile.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/tl_markdown.h"
#include "widgets/motion.h"

// The guides are resources of a static library: registered by hand before the first read.
static void initGuideResources() {
  Q_INIT_RESOURCE(guides);
}

namespace tolvara {

namespace {

std::function<std::optional<QString>(const QString&)>& guideAssetLoaderSlot() {
  static std::function<std::optional<QString>(const QString&)> loader;
  return loader;
}

std::function<std::optional<QString>(const QString&)>& guidePlatformNamesSlot() {
  static std::function<std::optional<QString>(const QString&)> names;
  return names;
}

// The header of a panel: its title and an expand mark that turns half a turn when open.
class GuidePanelHeader : public QAbstractButton {
 public:
  GuidePanelHeader(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setFont(currentTheme().text.titleSmall.font());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return {200, std::max(24, fontMetrics().height()) + 24}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect text = rect().adjusted(16, 12, -44, -12);
    p.setPen(tl.text);
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
    const QRectF icon(width() - 12 - 24, (height() - 24) / 2.0, 24, 24);
    p.save();
    p.translate(icon.center());
    if (isChecked()) p.rotate(180);
    paintIcon(p, TlIcon::chevronDown, QRectF(-12, -12, 24, 24), tl.textMuted);
    p.restore();
  }
};

QLabel* guideLabel(const QString& text, const TextStyle& style, const QColor& color,
                   QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(style.font());
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(color)));
  return label;
}

}  // namespace

std::optional<QString> loadGuideAsset(const QString& name) {
  if (!isGuideFileName(name)) return std::nullopt;
  std::optional<QString> text;
  if (guideAssetLoaderSlot()) {
    text = guideAssetLoaderSlot()(name);
  } else {
    static const bool registered = (initGuideResources(), true);
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/assets/docs/") + name);
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.readAll());
  }
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

bool hasGuide(const QString& platformIdOrGuide) {
  return loadGuideAsset(platformIdOrGuide + QStringLiteral(".md")).has_value();
}

void setGuideAssetLoader(std::function<std::optional<QString>(const QString&)> loader) {
  guideAssetLoaderSlot() = std::move(loader);
}

void setGuidePlatformNames(std::function<std::optional<QString>(const QString&)> names) {
  guidePlatformNamesSlot() = std::move(names);
}

std::optional<QString> guidePlatformName(const QString& id) {
  return guidePlatformNamesSlot() ? guidePlatformNamesSlot()(id) : std::nullopt;
}

// ---- Panel -------------------------------------------------------------------------------------

GuidePanel::GuidePanel(const GuideSection& section, GuideBody* host, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QStringLiteral("guide-panel"));
  setThemedStyleSheet(this, [=](const TlColors& tl) {
    return QStringLiteral(
               "QFrame#guide-panel { background: %1; border: 1px solid %2;"
               " border-radius: %3px; }")
        .arg(hexColor(tl.surface), hexColor(tl.border))
        .arg(Radii::circular(14));
  });
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new GuidePanelHeader(section.title.value_or(QString()), this);
  header->setObjectName(QStringLiteral("guide-panel-header"));
  header_ = header;
  column->addWidget(header);
  bodyBox_ = new QWidget(this);
  bodyBox_->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* bodyLayout = new QVBoxLayout(bodyBox_);
  bodyLayout->setContentsMargins(16, 0, 16, 16);
  body_ = new TlMarkdown(section.body, false, true, host, bodyBox_);
  bodyLayout->addWidget(body_);
  column->addWidget(bodyBox_);
  bodyBox_->setMaximumHeight(0);
  bodyBox_->hide();
  size_ = new QVariantAnimation(this);
  size_->setEasingCurve(easeOutCubic());
  connect(size_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { bodyBox_->setMaximumHeight(value.toInt()); });
  connect(size_, &QVariantAnimation::finished, this, [this] {
    if (open_)
      bodyBox_->setMaximumHeight(QWIDGETSIZE_MAX);
    else
      bodyBox_->hide();
  });
  connect(header, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });
}

bool GuidePanel::animating() const {
  return size_->state() == QAbstractAnimation::Running;
}

void GuidePanel::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  static_cast<QAbstractButton*>(header_)->setChecked(open);
  header_->setAccessibleDescription(open ? QStringLiteral("expanded")
                                         : QStringLiteral("collapsed"));
  size_->stop();
  const int full = bodyBox_->sizeHint().height();
  bodyBox_->show();
  size_->setStartValue(open ? 0 : bodyBox_->height());
  size_->setEndValue(open ? full : 0);
  size_->setDuration(currentTheme().motion(240));
  if (size_->duration() == 0) {
    bodyBox_->setMaximumHeight(open ? QWIDGETSIZE_MAX : 0);
    bodyBox_->setVisible(open);
  } else {
    size_->start();
  }
  Q_EMIT toggled(open);
}

// ---- Body --------------------------------------------------------------------------------------

GuideBody::GuideBody(const QString& markdown, const std::optional<QString>& section,
                     const std::optional<QString>& title, QWidget* parent)
    : QScrollArea(parent), markdown_(markdown), title_(title) {
  setObjectName(QStringLiteral("guide-body"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral("QScrollArea#guide-body { background: transparent; }"));
  rebuild();
  if (section) {
    const QString anchor = *section;
    QTimer::singleShot(0, this, [this, anchor] { reveal(anchor); });
  }
}

void GuideBody::setMarkdown(const QString& markdown) {
  markdown_ = markdown;
  rebuild();
}

void GuideBody::rebuild() {
  sections_ = guideSectionsForDisplay(markdown_, title_);
  sectionWidgets_.clear();
  panels_.clear();
  toggle_ = nullptr;
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("guide-content"));
  content->setStyleSheet(QStringLiteral("QWidget#guide-content { background: transparent; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 16, 24, 40);
  column->setSpacing(0);
  bool detailsAdded = false;
  for (const GuideSection& section : sections_) {
    if (section.leading) {
      const QString text = section.title
                               ? section.headingLine + QStringLiteral("\n\n") + section.body
                               : section.body;
      auto* markdown = new TlMarkdown(text, false, true, this, content);
      column->addWidget(markdown);
      sectionWidgets_.push_back(markdown);
      continue;
    }
    if (!detailsAdded) {
      detailsAdded = true;
      column->addSpacing(24);
      auto* row = new QHBoxLayout;
      row->addWidget(guideLabel(QStringLiteral("Details"), currentTheme().text.titleMedium,
                                currentTheme().tl.text, content),
                     1);
      toggle_ = new QPushButton(content);
      toggle_->setObjectName(QStringLiteral("guide-details-toggle"));
      toggle_->setProperty("tlRole", QStringLiteral("text"));
      toggle_->setCursor(Qt::PointingHandCursor);
      toggle_->setIcon(iconOf(TlIcon::chevronDown, 18, currentTheme().tl.accent));
      row->addWidget(toggle_);
      column->addLayout(row);
      column->addSpacing(8);
      connect(toggle_, &QPushButton::clicked, this, [this] {
        const bool allOpen =
            std::all_of(panels_.begin(), panels_.end(), [](GuidePanel* p) { return p->isOpen(); });
        for (GuidePanel* panel : panels_) panel->setOpen(!allOpen);
      });
    } else {
      column->addSpacing(8);
    }
    auto* panel = new GuidePanel(section, this, content);
    connect(panel, &GuidePanel::toggled, this, &GuideBody::refreshToggle);
    column->addWidget(panel);
    panels_.push_back(panel);
    sectionWidgets_.push_back(panel);
  }
  column->addStretch(1);
  setWidget(content);
  refreshToggle();
}

void GuideBody::refreshToggle() {
  if (!toggle_) return;
  const bool allOpen =
      std::all_of(panels_.begin(), panels_.end(), [](GuidePanel* p) { return p->isOpen(); });
  toggle_->setText(allOpen ? QStringLiteral("Hide all details")
                           : QStringLiteral("Show all details"));
}

void GuideBody::reveal(const QString& anchor) {
  std::size_t index = sections_.size();
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].anchors.contains(anchor)) {
      index = i;
      break;
    }
  }
  if (index == sections_.size()) return;
  QWidget* target = sectionWidgets_[index];
  if (auto* panel = qobject_cast<GuidePanel*>(target)) panel->setOpen(true);
  QPointer<QWidget> guard(target);
  QTimer::singleShot(0, this, [this, guard] {
    if (!guard || !widget()) return;
    const int top = guard->mapTo(widget(), QPoint(0, 0)).y();
    const int goal = std::clamp(top - 8, 0, verticalScrollBar()->maximum());
    auto* scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
    scroll->setEasingCurve(easeOutCubic());
    scroll->setDuration(currentTheme().motion(240));
    scroll->setEndValue(goal);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
  });
}

// ---- Sheet -------------------------------------------------------------------------------------

GuideSheet::GuideSheet(QWidget* context, const QString& platformId,
                       const std::optional<QString>& asset, const std::optional<QString>& section)
    : PromptSheet(context, QStringLiteral("guide-sheet"), 780) {
  const Theme& theme = currentTheme();
  const std::optional<QString> known = guidePlatformName(platformId);
  const QString displayName = known.value_or(platformId);
  platformGuide_ = !asset && known.has_value();
  const QString assetName = asset.value_or(platformId + QStringLiteral(".md"));
  title_ = platformGuide_ ? displayName + QStringLiteral(" setup guide") : QStringLiteral("Guide");
  setWindowTitle(title_);
  column()->setContentsMargins(0, 0, 0, 0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 12, 12);
  header->setSpacing(0);
  if (platformGuide_) {
    auto* tile = new PlatformTile(platformId, 36, this);
    tile->setObjectName(QStringLiteral("guide-sheet-tile"));
    header->addWidget(tile);
    header->addSpacing(12);
  }
  auto* title = guideLabel(title_, theme.text.titleLarge, theme.tl.text, this);
  title->setObjectName(QStringLiteral("guide-sheet-title"));
  header->addWidget(title, 1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("guide-sheet-close"));
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  close->setIcon(iconOf(TlIcon::close, 18, theme.tl.textMuted));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  header->addWidget(close);
  column()->addLayout(header);
  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  setThemedStyleSheet(divider, [=](const TlColors& tl) {
    return QStringLiteral("background: %1; border: none;").arg(hexColor(tl.divider));
  });
  column()->addWidget(divider);

  // The guides ship inside the application, so they load at once.
  const std::optional<QString> text = loadGuideAsset(assetName);
  if (!text) {
    // Every guide ships inside the application: one that is not there is nowhere else either.
    const QString hint = platformGuide_
                             ? QStringLiteral("This version of TOLVARA has no setup guide for ") +
                                   displayName + QStringLiteral(".")
                             : QStringLiteral("This version of TOLVARA has no guide named ") +
                                   assetName + QStringLiteral(".");
    auto* missing = guideLabel(hint, theme.text.bodyMedium, theme.tl.text, this);
    missing->setTextFormat(Qt::PlainText);
    missing->setObjectName(QStringLiteral("guide-sheet-missing"));
    missing->setContentsMargins(24, 24, 24, 24);
    missing->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column()->addWidget(missing, 1);
    return;
  }
  body_ = new GuideBody(*text, section,
                        platformGuide_ ? std::optional<QString>(title_) : std::nullopt, this);
  column()->addWidget(body_, 1);
}

int GuideSheet::preferredHeight(int, int available) const {
  return compact() ? available * 92 / 100 : std::min(860, std::max(200, available - 48));
}

GuideSheet* showGuideSheet(QWidget* context, const QString& platformIdOrGuide,
                           const std::optional<QString>& asset,
                           const std::optional<QString>& section) {
  auto* sheet = new GuideSheet(context, platformIdOrGuide, asset, section);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
  return sheet;
}

}  // namespace tolvara
