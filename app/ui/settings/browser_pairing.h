// Pairing a browser from the settings page: the code the user types into the extension, how long
// it still works, and how the pairing ended. The pairing outlives the rows drawn from it (they are
// rebuilt whenever the bridge changes); the panel under the "Pair a browser" row shows it.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

#include "platform/browser_bridge.h"
#include "theme/icons.h"
#include "util/clock.h"

class QBoxLayout;
class QPushButton;

namespace tolvara {

class BrowserPairing : public QObject {
  Q_OBJECT
 public:
  BrowserPairing(std::shared_ptr<BrowserBridge> bridge, Clock clock, QObject* parent = nullptr);
  // A code nobody used must not outlive the page that showed it.
  ~BrowserPairing() override;

  // Asks the bridge for a new code ("Pair a browser", "New code").
  void start();
  // Takes the code off the screen and out of the bridge.
  void cancel();
  [[nodiscard]] bool showing() const { return code_.has_value(); }
  // The code on screen, without the blank in the middle.
  [[nodiscard]] QString code() const;
  [[nodiscard]] bool expired() const;
  // What is left of the code's five minutes.
  [[nodiscard]] std::chrono::microseconds left() const;
  // Redraws the countdown; the one-second ticker calls it and stops at the end.
  void tick();

 Q_SIGNALS:
  // The time left changed, or the code expired.
  void ticked();
  // A code appeared or went.
  void shownChanged();
  // How a pairing ended, for a toast.
  void ended(const QString& message, tolvara::TlIcon icon);

 private:
  void bridgeChanged();
  void stored(const PairedBrowser& browser, const std::optional<std::string>& error);
  void takeOff();

  std::shared_ptr<BrowserBridge> bridge_;
  Clock clock_;
  int listener_ = 0;
  std::optional<PairingCode> code_;
  std::size_t pairedBefore_ = 0;
  // A browser paired with the code on screen; its toast waits for the store's answer.
  bool awaitingStore_ = false;
  QTimer ticker_;
};

// The code panel: the heading, the code, the time left, "New code" once expired, and "Cancel".
class PairingCodePanel : public QFrame {
  Q_OBJECT
 public:
  explicit PairingCodePanel(BrowserPairing& pairing, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redraw();

  BrowserPairing& pairing_;
  QLabel* heading_;
  QLabel* code_;
  QLabel* remaining_;
  QPushButton* newCode_;
  QBoxLayout* layout_;
};

// "Works once, for 1:01 more.": the time left rounded up to whole seconds.
QString pairingTimeLeft(std::chrono::microseconds left);

}  // namespace tolvara
