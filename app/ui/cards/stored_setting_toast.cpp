#include "ui/cards/stored_setting_toast.h"

#include <QPointer>

#include "widgets/failure_text.h"
#include "widgets/host_window.h"
#include "widgets/toast.h"

namespace tolvara {

void storeSettingsThenSay(QWidget* from, SettingsNotifier& settings,
                          const SettingsNotifier::Change& change, const QString& stored,
                          TlIcon icon, const QString& failed) {
  // The sheet may be closed by then: its dialog's window, then the window under it, take it.
  QWidget* window = from ? hostWindowOf(from) : nullptr;
  QWidget* under =
      window && window->parentWidget() ? hostWindowOf(window->parentWidget()) : nullptr;
  QPointer<QWidget> sheet(from);
  QPointer<QWidget> ownWindow(window);
  QPointer<QWidget> outer(under);
  settings.update(
      change, [sheet, ownWindow, outer, stored, icon, failed](const std::optional<QString>& error) {
        QWidget* shownOn = sheet ? sheet.data() : ownWindow ? ownWindow.data() : outer.data();
        if (!shownOn) return;
        if (error) {
          showToast(shownOn, failed + QStringLiteral(": ") + cleanFailureText(error->toStdString()),
                    TlIcon::error);
        } else {
          showToast(shownOn, stored, icon);
        }
      });
}

}  // namespace tolvara
