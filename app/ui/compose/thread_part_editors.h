// The further parts of a thread under the editor card: one small card per part with its length
// ring, move and remove tools, and "Add to thread".
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ui/compose/media_tray.h"

class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CharRing;
class PostTextEdit;

class ThreadPartEditors : public QWidget {
  Q_OBJECT
 public:
  ThreadPartEditors(AppServices& services, MediaFilePicker picker, QWidget* parent = nullptr);
  int partCount() const { return static_cast<int>(fields_.size()); }
  PostTextEdit* field(int index) const;  // 1-based, as the composer numbers parts

 private:
  void sync();
  void rebuild();
  void remove(int index);
  AppServices& services_;
  MediaFilePicker picker_;
  std::int64_t revision_ = -1;
  std::vector<PostTextEdit*> fields_;
  std::vector<CharRing*> rings_;
  std::function<bool()> undoValid_;
  QVBoxLayout* column_;
  QPushButton* add_;
};

}  // namespace tolvara
