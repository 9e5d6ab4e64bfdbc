// Pairing a browser with the extension bridge: the user asked for it here, so the dialog shows
// the code to type into the extension and how long it still works. The code works only while the
// dialog is open; once a browser paired with it the dialog says so and closes.
#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

#include "util/clock.h"

class QLabel;
class QPushButton;

namespace tolvara {

class BrowserBridge;

class PairBrowserDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PairBrowserDialog(std::shared_ptr<BrowserBridge> bridge, QWidget* parent = nullptr,
                             Clock clock = systemClock);
  ~PairBrowserDialog() override;

  // The code shown, without the blank in the middle; empty when there is none.
  QString code() const { return code_; }
  // Redraws the countdown (the one-second ticker calls it).
  void tick();

 private:
  void newCode();
  void bridgeChanged();
  void cancelOwnCode();
  void showEnded(const QString& message);

  std::shared_ptr<BrowserBridge> bridge_;
  Clock clock_;
  int listener_ = 0;
  std::size_t pairedBefore_ = 0;
  QString code_;
  Timestamp expiresAt_{};
  QTimer ticker_;
  QLabel* heading_ = nullptr;
  QLabel* codeLabel_ = nullptr;
  QLabel* remaining_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* newCode_ = nullptr;
};

// "Works once, for 1:01 more.": the time left rounded up to whole seconds.
QString pairingTimeLeft(std::chrono::microseconds left);

}  // namespace tolvara
