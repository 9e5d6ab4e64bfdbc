// Under the editor: a card that invites giving each network its own version and, once open, one
// editor per target network that starts as exactly what that network gets from the main post and
// becomes its own version as soon as it is changed.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "publish/target_preview.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CharRing;
class FlowLayout;
class StatusPill;
class TlCard;
class ToolButton;

// One network's version: the text field, its count, the over-limit line and the rewrites.
class VersionEditor : public QWidget {
  Q_OBJECT
 public:
  VersionEditor(AppServices& services, const TargetPreview& preview, std::string base,
                std::optional<std::string> own, std::function<void(const TargetPreview&)> customize,
                QWidget* parent = nullptr);
  // New values from the composer: the field follows them unless the user is typing in it.
  void update(const TargetPreview& preview, std::string base, std::optional<std::string> own);
  QPlainTextEdit* field() const { return field_; }

 private:
  void set(const std::string& text);
  void refresh();

  AppServices& services_;
  TargetPreview preview_;
  std::string base_;
  std::optional<std::string> own_;
  bool applying_ = false;
  TlCard* card_ = nullptr;
  StatusPill* ownPill_ = nullptr;
  StatusPill* mainPill_ = nullptr;
  CharRing* ring_ = nullptr;
  ToolButton* back_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  QLabel* over_ = nullptr;
  QWidget* chips_ = nullptr;
  FlowLayout* chipRow_ = nullptr;
};

class DifferentiationPanel : public QWidget {
  Q_OBJECT
 public:
  // `customize` opens the customize sheet of a target ("More for …"); unset hides that button.
  DifferentiationPanel(AppServices& services,
                       std::function<void(const TargetPreview&)> customize = {},
                       QWidget* parent = nullptr);
  // Asks before discarding written versions, then closes.
  void close();

 private:
  bool composerEmpty() const;
  void sync();
  void rebuild();

  AppServices& services_;
  std::function<void(const TargetPreview&)> customize_;
  QVBoxLayout* column_ = nullptr;
  std::optional<bool> builtOpen_;
  std::vector<std::string> builtIds_;
  int builtCount_ = -1;
  bool builtCompact_ = false;
  std::map<std::string, VersionEditor*> editors_;
  QLabel* countLine_ = nullptr;
  QPushButton* resetAll_ = nullptr;
};

}  // namespace tolvara
