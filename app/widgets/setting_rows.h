// The building blocks of the settings page, which the card sheets and the composer's options use
// too: the foldable section card and its three kinds of row (a row with a control, a switch row
// and a radio list), plus the small choice controls the sections share (segmented buttons and
// network chips).
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QString>
#include <QVariantAnimation>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "theme/icons.h"

class QLabel;
class QVBoxLayout;
class QHBoxLayout;
class QPushButton;

namespace tolvara {

class TlSwitch;

// The row every section is made of. Its control moves under the text on compact windows, and
// a row given a tap action is clickable anywhere while enabled.
class SettingRow : public QWidget {
  Q_OBJECT
 public:
  SettingRow(const QString& title, const QString& help = {}, QWidget* control = nullptr,
             QWidget* parent = nullptr);
  void setUnder(QWidget* block);
  // Buttons under the text, in a line that wraps on a narrow window.
  void setButtonsUnder(const std::vector<QWidget*>& buttons);
  void setTap(std::function<void()> tap);
  // A row that may stack puts its control under the text on a compact window.
  void setStacks(bool stacks);
  void setHelp(const QString& help);
  // Whether the row is pressed as a whole, and pressing it as a click or a key would.
  bool tappable() const { return static_cast<bool>(tap_); }
  void press();
  QLabel* titleLabel() const { return title_; }
  QLabel* helpLabel() const { return help_; }
  QWidget* control() const { return control_; }
  bool stacked() const { return stacked_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  void applyColours();
  QLabel* title_;
  QLabel* help_;
  QWidget* control_;
  QWidget* under_ = nullptr;
  QVBoxLayout* column_;
  QHBoxLayout* line_;
  QVBoxLayout* texts_;
  QWidget* controlBox_;
  std::function<void()> tap_;
  bool stacks_ = true;
  bool stacked_ = false;
};

// A row whose control is a switch; tapping anywhere flips it. Without a change action the row
// and switch are disabled.
class SettingSwitch : public SettingRow {
  Q_OBJECT
 public:
  SettingSwitch(const QString& title, const QString& help, bool value,
                std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  bool value() const { return value_; }
  TlSwitch* switchWidget() const { return switch_; }

 private:
  TlSwitch* switch_;
  bool value_;
};

struct SettingOption {
  std::string value;
  QString label;
  QString description;
};

// A radio list under its title; never stacks. Each option's object name is the list's object
// name, "-" and the option's value.
class SettingChoice : public SettingRow {
  Q_OBJECT
 public:
  SettingChoice(const QString& key, const QString& title, const QString& help,
                const std::string& current, const std::vector<SettingOption>& options,
                std::function<void(const std::string&)> onChanged, QWidget* parent = nullptr);
};

// Exclusive segmented buttons; each button is named `key` + "-" + its value.
QWidget* makeSegments(const QString& key,
                      const std::vector<std::pair<std::string, QString>>& segments,
                      const std::string& current, std::function<void(const std::string&)> chosen,
                      QWidget* parent = nullptr);

// A checkable chip with an optional network tile, in the theme's chip look.
QPushButton* makeChip(const QString& label, bool selected,
                      std::optional<QString> platformId = std::nullopt, QWidget* parent = nullptr);

// The list with `id` added once at the end (when `add`) or with every occurrence removed.
std::vector<std::string> toggledIn(const std::vector<std::string>& list, const std::string& id,
                                   bool add);

// The section card: a header button (icon tile, title, help, chevron) that folds the body of
// rows, which are separated by lines.
class SettingsSection : public QFrame {
  Q_OBJECT
 public:
  SettingsSection(const QString& title, TlIcon icon, const QString& help = {},
                  QWidget* parent = nullptr);
  QString title() const { return title_; }
  TlIcon icon() const { return icon_; }
  void addRow(QWidget* row);
  // Empties the rows (they are rebuilt from the settings).
  void clearRows();
  void setFolded(bool folded);
  bool folded() const { return folded_; }
  QAbstractButton* header() const { return header_; }
  QWidget* body() const { return body_; }
  // Whether the body is still growing or shrinking after a fold change.
  bool folding() const { return bodyMotion_.state() == QAbstractAnimation::Running; }
  // The chevron's turn: 0 open, -90 folded.
  double chevronAngle() const { return chevronAngle_; }
  // The space under the header's title: 12 open, 4 folded.
  int headerInset() const { return headerInset_; }

 Q_SIGNALS:
  void toggleRequested(const QString& title);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyHeader();
  QString title_;
  TlIcon icon_;
  QAbstractButton* header_;
  void paintChevron();
  QLabel* chevron_;
  QWidget* body_;
  QVariantAnimation bodyMotion_;
  QVariantAnimation chevronMotion_;
  double chevronAngle_ = 0;
  QVariantAnimation insetMotion_;
  int headerInset_ = 12;
  QVBoxLayout* rows_;
  bool folded_ = false;
};

}  // namespace tolvara
