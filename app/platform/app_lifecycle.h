// Whether the application is in front, in the terms the run tracking uses: resumed (active),
// inactive (a window shows but has no focus), hidden (no window shows: minimised to the tray),
// paused (suspended by the system). Unknown (no GUI application) counts as in front.
#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class AppLifecycleState { resumed, inactive, hidden, paused };

template <>
struct EnumTraits<AppLifecycleState> {
  static constexpr std::array<std::string_view, 4> names{"resumed", "inactive", "hidden", "paused"};
};

using AppLifecycleReader = std::function<std::optional<AppLifecycleState>()>;

// The state of this process now; nothing without a GUI application. UI thread.
[[nodiscard]] std::optional<AppLifecycleState> currentAppLifecycleState();

// In front: unknown, resumed or inactive.
[[nodiscard]] bool appInFront(std::optional<AppLifecycleState> state);

// Reports every change of the state (application focus or a window shown or hidden).
class AppLifecycleListener : public QObject {
  Q_OBJECT

 public:
  explicit AppLifecycleListener(QObject* parent = nullptr);
  [[nodiscard]] std::optional<AppLifecycleState> state() const { return last_; }
  // Looks again (the shell calls it when it shows or hides the main window).
  void check();

 Q_SIGNALS:
  void changed(tolvara::AppLifecycleState state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<AppLifecycleState> last_;
};

}  // namespace tolvara
