// The further parts of a thread under the editor card: one small card per part with its length
// ring, its media, move and remove tools, and "Add to thread".
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "ui/compose/media_tray.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CharRing;
class PostTextEdit;
class ToolButton;
struct AppSettings;
struct TargetPreview;

// A part's length budget on its tightest network: the length used (with the room the part
// labels take), the maximum (none when no network counts) and the parts it will become.
struct PartBudget {
  int used = 0;
  std::optional<int> maximum;
  int parts = 1;
  bool operator==(const PartBudget&) const = default;
};
[[nodiscard]] PartBudget partBudget(const QString& text, const std::vector<TargetPreview>& previews,
                                    const AppSettings& settings);

class ThreadPartEditors : public QWidget {
  Q_OBJECT
 public:
  ThreadPartEditors(AppServices& services, MediaFilePicker picker, QWidget* parent = nullptr);
  int partCount() const { return static_cast<int>(fields_.size()); }
  PostTextEdit* field(int index) const;  // 1-based, as the composer numbers parts
  CharRing* ring(int index) const;       // 1-based

 private:
  void sync();
  void rebuild();
  void refreshMedia();
  void refreshRings();
  void restyle();
  void remove(int index);
  AppServices& services_;
  MediaFilePicker picker_;
  std::int64_t revision_ = -1;
  bool perPart_ = false;
  QString mediaSignature_;
  std::vector<PostTextEdit*> fields_;
  std::vector<CharRing*> rings_;
  std::vector<ToolButton*> addMedia_;  // per part under the per-part layout, else empty
  std::vector<QWidget*> thumbs_;       // per part under the shared tray, else empty
  // What takes the theme's colours: each part's connector line, thread icon and "Part N".
  struct PartChrome {
    QWidget* connector;
    QLabel* icon;
    QLabel* label;
  };
  std::vector<PartChrome> chrome_;
  std::function<bool()> undoValid_;
  QVBoxLayout* column_;
  QPushButton* add_;
};

}  // namespace tolvara
