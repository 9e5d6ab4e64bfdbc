#include "widgets/setting_rows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "brand/platform_tile.h"
#include "theme/focus_ring.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/motion.h"
#include "widgets/switch_field.h"

namespace tolvara {

namespace {

void colourLabel(QLabel* label, const QColor& colour) {
  setTextColour(label, colour);
}

bool compactWindow(const QWidget* widget) {
  const QWidget* top = widget->window();
  return isCompactWidth(top ? top->width() : widget->width());
}

// The section header: the whole width is one button.
class SectionHeaderButton : public QAbstractButton {
 public:
  explicit SectionHeaderButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  // Whether the section under it is folded; a screen reader is told when this changes.
  void setFolded(bool folded) {
    if (folded == folded_) return;
    folded_ = folded;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  bool folded() const { return folded_; }

 private:
  bool folded_ = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentTheme().tl.accent, 2));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), Radii::circular(14),
                      Radii::circular(14));
  }
};

// The 30 by 30 tile behind a section's icon.
class IconTile : public QWidget {
 public:
  IconTile(TlIcon icon, QWidget* parent) : QWidget(parent), icon_(icon) { setFixedSize(30, 30); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.accentSoft);
    p.drawRoundedRect(QRectF(rect()), Radii::circular(10), Radii::circular(10));
    paintIcon(p, icon_, QRectF(rect()).adjusted(6.5, 6.5, -6.5, -6.5), tl.accentStrong);
  }

 private:
  TlIcon icon_;
};

// A row pressed as a whole is a button to a screen reader, a switch row a check box that says
// whether it is on; Qt would report either as a bare client area, which AT-SPI reads as "filler".
class SettingRowAccessible : public QAccessibleWidget {
 public:
  explicit SettingRowAccessible(SettingRow* row) : QAccessibleWidget(row) {}
  QAccessible::Role role() const override {
    if (qobject_cast<const SettingSwitch*>(object())) return QAccessible::CheckBox;
    return row()->tappable() ? QAccessible::Button : QAccessibleWidget::role();
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const auto* sw = qobject_cast<const SettingSwitch*>(object())) {
      s.checkable = true;
      s.checked = sw->value();
    }
    return s;
  }
  QStringList actionNames() const override {
    if (!row()->tappable() || !row()->isEnabled()) return {};
    return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
  }
  void doAction(const QString& action) override {
    if (action == toggleAction() || action == pressAction()) row()->press();
  }

 private:
  SettingRow* row() const { return static_cast<SettingRow*>(widget()); }
};

QAccessibleInterface* settingRowInterface(const QString&, QObject* object) {
  auto* row = qobject_cast<SettingRow*>(object);
  return row ? new SettingRowAccessible(row) : nullptr;
}

// A section's header is a button that says whether its section is open or folded.
class SectionHeaderAccessible : public QAccessibleWidget {
 public:
  explicit SectionHeaderAccessible(SectionHeaderButton* header)
      : QAccessibleWidget(header, QAccessible::Button) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = !header()->folded();
    s.collapsed = header()->folded();
    return s;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) header()->click();
  }

 private:
  SectionHeaderButton* header() const { return static_cast<SectionHeaderButton*>(widget()); }
};

QAccessibleInterface* sectionHeaderInterface(const QString&, QObject* object) {
  auto* header = dynamic_cast<SectionHeaderButton*>(object);
  return header ? new SectionHeaderAccessible(header) : nullptr;
}

}  // namespace

// ---- SettingRow -----------------------------------------------------------------------------

SettingRow::SettingRow(const QString& title, const QString& help, QWidget* control, QWidget* parent)
    : QWidget(parent), control_(control) {
  static const bool accessible = [] {
    QAccessible::installFactory(settingRowInterface);
    return true;
  }();
  (void)accessible;
  setAttribute(Qt::WA_StyledBackground, false);
  setAccessibleName(title);
  column_ = new QVBoxLayout(this);
  const int vertical = currentTheme().dense ? 12 : 16;
  column_->setContentsMargins(20, vertical, 20, vertical);
  column_->setSpacing(12);
  line_ = new QHBoxLayout;
  line_->setSpacing(16);
  texts_ = new QVBoxLayout;
  texts_->setSpacing(2);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("setting-row-title"));
  title_->setWordWrap(true);
  title_->setFont(currentTheme().text.bodyLarge.font());
  help_ = new QLabel(help, this);
  help_->setObjectName(QStringLiteral("setting-row-help"));
  help_->setWordWrap(true);
  help_->setFont(currentTheme().text.bodySmall.font());
  help_->setVisible(!help.isEmpty());
  help_->setTextInteractionFlags(Qt::NoTextInteraction);
  texts_->addWidget(title_);
  texts_->addWidget(help_);
  line_->addLayout(texts_, 1);
  controlBox_ = new QWidget(this);
  auto* controlRow = new QHBoxLayout(controlBox_);
  controlRow->setContentsMargins(0, 0, 0, 0);
  if (control_) controlRow->addWidget(control_);
  controlBox_->setVisible(control_ != nullptr);
  line_->addWidget(controlBox_, 0, Qt::AlignVCenter);
  column_->addLayout(line_);
  applyColours();
}

void SettingRow::setUnder(QWidget* block) {
  under_ = block;
  column_->addWidget(block);
}

void SettingRow::setButtonsUnder(const std::vector<QWidget*>& buttons) {
  auto* line = new QWidget;
  auto* flow = new FlowLayout(line, 8, 8);
  flow->setContentsMargins(0, 4, 0, 0);
  for (QWidget* button : buttons) flow->addWidget(button);
  setUnder(line);
}

void SettingRow::setTap(std::function<void()> tap) {
  tap_ = std::move(tap);
  setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // What the pointer can press, the keyboard can reach and press too.
  setFocusPolicy(tap_ ? Qt::StrongFocus : Qt::NoFocus);
}

void SettingRow::press() {
  if (tap_ && isEnabled()) tap_();
}

void SettingRow::setStacks(bool stacks) {
  stacks_ = stacks;
  arrange();
}

void SettingRow::setHelp(const QString& help) {
  help_->setText(help);
  help_->setVisible(!help.isEmpty());
}

void SettingRow::mousePressEvent(QMouseEvent* event) {
  // A tappable row takes the press, so the release comes back to it.
  if (tap_ && isEnabled())
    event->accept();
  else
    QWidget::mousePressEvent(event);
}

void SettingRow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && tap_ && isEnabled() && rect().contains(event->pos()))
    tap_();
}

void SettingRow::keyPressEvent(QKeyEvent* event) {
  const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                     event->key() == Qt::Key_Enter;
  if (press && tap_ && isEnabled() && (event->modifiers() & ~Qt::KeypadModifier) == 0) {
    tap_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!tap_) return;
  QPainter p(this);
  paintFocusRingIfFocused(p, *this, Radii::circular(10));
}

void SettingRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) applyColours();
}

void SettingRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void SettingRow::arrange() {
  if (!control_) return;
  const bool stack = stacks_ && compactWindow(this);
  if (stack == stacked_) return;
  stacked_ = stack;
  line_->removeWidget(controlBox_);
  texts_->removeWidget(controlBox_);
  if (stack) {
    texts_->addSpacing(12);
    texts_->addWidget(controlBox_, 0, Qt::AlignLeft);
  } else {
    // Drop the spacing the stacked layout added.
    for (int i = texts_->count() - 1; i >= 2; --i) delete texts_->takeAt(i);
    line_->addWidget(controlBox_, 0, Qt::AlignVCenter);
  }
}

void SettingRow::applyColours() {
  // A disabled row's title reads muted through the style sheet's disabled state.
  setTextTone(title_, TextTone::text);
  setTextTone(help_, TextTone::muted);
}

// ---- SettingSwitch --------------------------------------------------------------------------

SettingSwitch::SettingSwitch(const QString& title, const QString& help, bool value,
                             std::function<void(bool)> onChanged, QWidget* parent)
    : SettingRow(title, help, new TlSwitch(value), parent), value_(value) {
  switch_ = static_cast<TlSwitch*>(control());
  switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleDescription(help);
  if (!onChanged) {
    setEnabled(false);
    return;
  }
  setTap([this, onChanged = std::move(onChanged)] {
    value_ = !value_;
    switch_->setOn(value_);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    onChanged(value_);
  });
}

// ---- SettingChoice --------------------------------------------------------------------------

SettingChoice::SettingChoice(const QString& key, const QString& title, const QString& help,
                             const std::string& current, const std::vector<SettingOption>& options,
                             std::function<void(const std::string&)> onChanged, QWidget* parent)
    : SettingRow(title, help, nullptr, parent) {
  setObjectName(key);
  setStacks(false);
  auto* block = new QWidget(this);
  auto* list = new QVBoxLayout(block);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(4);
  auto* group = new QButtonGroup(block);
  for (const auto& option : options) {
    const bool chosen = option.value == current;
    auto* radio = new QRadioButton(option.label, block);
    radio->setObjectName(key + QLatin1Char('-') + QString::fromStdString(option.value));
    radio->setChecked(chosen);
    radio->setCursor(Qt::PointingHandCursor);
    QFont font = currentTheme().text.bodyMedium.font();
    font.setWeight(chosen ? QFont::DemiBold : QFont::Normal);
    radio->setFont(font);
    radio->setAccessibleDescription(option.description);
    // The indicator is drawn from the tokens so it reads in both themes.
    setStyleProperty(radio, "tlRole", QStringLiteral("choice"));
    group->addButton(radio);
    list->addWidget(radio);
    if (!option.description.isEmpty()) {
      auto* description = new QLabel(option.description, block);
      description->setWordWrap(true);
      description->setFont(currentTheme().text.bodySmall.font());
      description->setContentsMargins(28, 0, 0, 4);
      setTextTone(description, TextTone::muted);
      list->addWidget(description);
    }
    const std::string value = option.value;
    connect(radio, &QRadioButton::clicked, this, [onChanged, value, chosen] {
      if (!chosen && onChanged) onChanged(value);
    });
  }
  setUnder(block);
}

// ---- Shared choice controls -----------------------------------------------------------------

QWidget* makeSegments(const QString& key,
                      const std::vector<std::pair<std::string, QString>>& segments,
                      const std::string& current, std::function<void(const std::string&)> chosen,
                      QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(key);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* group = new QButtonGroup(box);
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto& [value, label] = segments[i];
    auto* button = new QPushButton(label, box);
    button->setObjectName(key + QLatin1Char('-') + QString::fromStdString(value));
    button->setCheckable(true);
    button->setChecked(value == current);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    setStyleProperty(button, "tlRole", QStringLiteral("segment"));
    setStyleProperty(button, "tlEdge",
                     segments.size() == 1       ? QStringLiteral("only")
                     : i == 0                   ? QStringLiteral("first")
                     : i + 1 == segments.size() ? QStringLiteral("last")
                                                : QStringLiteral("middle"));
    group->addButton(button);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, box, [chosen, value, current] {
      if (value != current && chosen) chosen(value);
    });
  }
  return box;
}

QPushButton* makeChip(const QString& label, bool selected, std::optional<QString> platformId,
                      QWidget* parent) {
  auto* chip = new QPushButton(parent);
  chip->setCheckable(true);
  chip->setChecked(selected);
  chip->setCursor(Qt::PointingHandCursor);
  chip->setAccessibleName(label);
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(platformId ? 6 : 12, 4, 12, 4);
  row->setSpacing(6);
  if (platformId) {
    auto* tile = new PlatformTile(*platformId, 18, chip);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(tile);
  }
  auto* text = new QLabel(label, chip);
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->setFont(currentTheme().text.labelLarge.font());
  row->addWidget(text);
  setTextTone(text, selected ? TextTone::onAccent : TextTone::text);
  chip->setMinimumHeight(32);
  chip->setMinimumWidth(row->sizeHint().width());
  setStyleProperty(chip, "tlRole", QStringLiteral("chip"));
  return chip;
}

std::vector<std::string> toggledIn(const std::vector<std::string>& list, const std::string& id,
                                   bool add) {
  std::vector<std::string> out;
  for (const auto& item : list)
    if (item != id) out.push_back(item);
  if (add) {
    // Adding keeps the order of the rest and puts the id at the end once.
    if (std::find(list.begin(), list.end(), id) != list.end()) return list;
    out.push_back(id);
  }
  return out;
}

// ---- SettingsSection ------------------------------------------------------------------------

SettingsSection::SettingsSection(const QString& title, TlIcon icon, const QString& help,
                                 QWidget* parent)
    : QFrame(parent), title_(title), icon_(icon) {
  setObjectName(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  static const bool accessible = [] {
    QAccessible::installFactory(sectionHeaderInterface);
    return true;
  }();
  (void)accessible;
  header_ = new SectionHeaderButton(this);
  header_->setObjectName(QStringLiteral("settings-section-header"));
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(20, 12, 16, 12);
  row->setSpacing(12);
  auto* tile = new IconTile(icon, header_);
  row->addWidget(tile, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(title, header_);
  titleLabel->setObjectName(QStringLiteral("settings-section-title"));
  titleLabel->setFont(currentTheme().text.titleMedium.font());
  texts->addWidget(titleLabel);
  if (!help.isEmpty()) {
    auto* helpLabel = new QLabel(help, header_);
    helpLabel->setObjectName(QStringLiteral("settings-section-help"));
    helpLabel->setWordWrap(true);
    helpLabel->setFont(currentTheme().text.bodySmall.font());
    texts->addWidget(helpLabel);
  }
  row->addLayout(texts, 1);
  chevron_ = new QLabel(header_);
  chevron_->setFixedSize(20, 20);
  row->addWidget(chevron_, 0, Qt::AlignVCenter);
  for (auto* child : header_->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(header_);
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("settings-section-body"));
  rows_ = new QVBoxLayout(body_);
  rows_->setContentsMargins(0, 0, 0, 8);
  rows_->setSpacing(0);
  column->addWidget(body_);
  connect(header_, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(title_); });
  followThemeChanges(this, [this] { applyHeader(); });
  // The body grows and shrinks from its top edge; it is clipped by its height cap meanwhile.
  bodyMotion_.setEasingCurve(easeOutCubic());
  connect(&bodyMotion_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { body_->setMaximumHeight(v.toInt()); });
  connect(&bodyMotion_, &QVariantAnimation::finished, this, [this] {
    body_->setVisible(!folded_);
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
  });
  chevronMotion_.setEasingCurve(easeOutCubic());
  connect(&chevronMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    chevronAngle_ = v.toDouble();
    paintChevron();
  });
  insetMotion_.setEasingCurve(easeOutCubic());
  connect(&insetMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    headerInset_ = v.toInt();
    header_->layout()->setContentsMargins(20, 12, 16, headerInset_);
  });
  applyHeader();
}

void SettingsSection::addRow(QWidget* row) {
  if (rows_->count() > 0) {
    auto* line = new QFrame(body_);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("settings-row-divider"));
    setStyleProperty(line, "tlRole", QStringLiteral("divider"));
    rows_->addWidget(line);
  }
  row->setParent(body_);
  rows_->addWidget(row);
}

void SettingsSection::clearRows() {
  clearLayout(rows_);
}

void SettingsSection::setFolded(bool folded) {
  if (folded == folded_) return;
  folded_ = folded;
  const int bodyTime = currentTheme().motion(240);
  const int chevronTime = currentTheme().motion(140);
  const double angle = folded ? -90.0 : 0.0;
  chevronMotion_.stop();
  if (chevronTime > 0 && isVisible()) {
    chevronMotion_.setDuration(chevronTime);
    chevronMotion_.setStartValue(chevronAngle_);
    chevronMotion_.setEndValue(angle);
    chevronMotion_.start();
  } else {
    chevronAngle_ = angle;
  }
  const int inset = folded ? 4 : 12;
  insetMotion_.stop();
  if (bodyTime > 0 && isVisible()) {
    insetMotion_.setDuration(bodyTime);
    insetMotion_.setStartValue(headerInset_);
    insetMotion_.setEndValue(inset);
    insetMotion_.start();
  } else {
    headerInset_ = inset;
  }
  bodyMotion_.stop();
  if (bodyTime > 0 && isVisible()) {
    const int from = body_->isVisible() ? body_->height() : 0;
    const int to = folded ? 0 : body_->sizeHint().height();
    body_->setMaximumHeight(from);
    body_->setVisible(true);
    bodyMotion_.setDuration(bodyTime);
    bodyMotion_.setStartValue(from);
    bodyMotion_.setEndValue(to);
    bodyMotion_.start();
  } else {
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->setVisible(!folded);
  }
  applyHeader();
}

void SettingsSection::paintChevron() {
  QTransform turn;
  turn.rotate(chevronAngle_);
  chevron_->setPixmap(iconPixmap(TlIcon::chevronDown, 20, currentTheme().tl.textMuted)
                          .transformed(turn, Qt::SmoothTransformation));
}

void SettingsSection::applyHeader() {
  const TlColors& tl = currentTheme().tl;
  if (!folding()) body_->setVisible(!folded_);
  header_->setToolTip((folded_ ? QStringLiteral("Expand ") : QStringLiteral("Collapse ")) + title_);
  header_->setAccessibleName(folded_ ? QStringLiteral("Expand") : QStringLiteral("Collapse"));
  static_cast<SectionHeaderButton*>(header_)->setFolded(folded_);
  header_->layout()->setContentsMargins(20, 12, 16, headerInset_);
  paintChevron();
  for (auto* label : header_->findChildren<QLabel*>()) {
    if (label == chevron_) continue;
    colourLabel(label, label->objectName() == QLatin1String("settings-section-help") ? tl.textMuted
                                                                                     : tl.text);
  }
  update();
}

void SettingsSection::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(tl.seamless ? QPen(Qt::NoPen) : QPen(tl.border, 1));
  p.setBrush(tl.surface);
  const double r = Radii::circular(20);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

}  // namespace tolvara
