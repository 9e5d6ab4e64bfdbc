// How far the files being attached are copied, with a way to stop: a line under the editor,
// shown while a batch with a large file, or a source of unknown length, is copied (small files
// come in before anyone could read it).
#pragma once

#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tolvara {

class MediaImports;

class MediaImportProgress : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::uint64_t kShownFromBytes = 8ULL * 1024 * 1024;

  explicit MediaImportProgress(MediaImports& imports, QWidget* parent = nullptr);
  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  void refresh();
  MediaImports& imports_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace tolvara
