// Pairing a browser with the extension bridge: the user asked for it here, so the dialog shows
// the code to type into the extension. The code works only while the dialog is open; it closes
// by itself once a browser paired with it.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace tolvara {

class BrowserBridge;

class PairBrowserDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PairBrowserDialog(std::shared_ptr<BrowserBridge> bridge, QWidget* parent = nullptr);
  ~PairBrowserDialog() override;

  // The code shown, without the blank in the middle; empty when there is none.
  QString code() const { return code_; }

 private:
  void bridgeChanged();
  void cancelOwnCode();

  std::shared_ptr<BrowserBridge> bridge_;
  int listener_ = 0;
  std::size_t pairedBefore_ = 0;
  QString code_;
  QLabel* codeLabel_ = nullptr;
  QLabel* message_ = nullptr;
};

}  // namespace tolvara
