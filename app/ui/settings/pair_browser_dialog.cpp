#include "ui/settings/pair_browser_dialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "platform/browser_bridge.h"
#include "theme/theme.h"
#include "widgets/buttons.h"

namespace tolvara {

PairBrowserDialog::PairBrowserDialog(std::shared_ptr<BrowserBridge> bridge, QWidget* parent)
    : QDialog(parent), bridge_(std::move(bridge)) {
  setObjectName(QStringLiteral("pair-browser-dialog"));
  setWindowTitle(QStringLiteral("Pair a browser"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Pair a browser"), this);
  title->setFont(currentTheme().text.titleLarge.font());
  layout->addWidget(title);

  pairedBefore_ = bridge_->paired().size();
  const auto code = bridge_->startPairing();
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("pair-browser-message"));
  message_->setWordWrap(true);
  codeLabel_ = new QLabel(this);
  codeLabel_->setObjectName(QStringLiteral("pair-browser-code"));
  codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeLabel_->setFont(currentTheme().text.headlineSmall.font());
  if (code) {
    code_ = QString::fromStdString(code->code);
    codeLabel_->setText(code_.left(3) + QLatin1Char(' ') + code_.mid(3));
    message_->setText(QStringLiteral(
        "In the TOLVARA extension, choose Pair and type this code. It works for 5 minutes, "
        "only while this window is open."));
  } else {
    codeLabel_->hide();
    message_->setText(QStringLiteral(
        "The extension bridge is not running. Turn on Let the extension fill in posts first."));
  }
  layout->addWidget(message_);
  layout->addWidget(codeLabel_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("pair-browser-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(this, &QDialog::finished, this, [this] { cancelOwnCode(); });
  QPointer<PairBrowserDialog> self(this);
  listener_ = bridge_->addListener({.changed = [self] {
    if (self) self->bridgeChanged();
  }});
}

PairBrowserDialog::~PairBrowserDialog() {
  bridge_->removeListener(listener_);
  cancelOwnCode();
}

void PairBrowserDialog::cancelOwnCode() {
  // A code nobody used must not outlive the window that showed it.
  const auto pending = bridge_->pairing();
  if (pending && !code_.isEmpty() && QString::fromStdString(pending->code) == code_) {
    bridge_->cancelPairing();
  }
}

void PairBrowserDialog::bridgeChanged() {
  if (code_.isEmpty() || result() == QDialog::Accepted) return;
  if (bridge_->paired().size() > pairedBefore_) {
    accept();
    return;
  }
  if (!bridge_->pairing()) {
    codeLabel_->hide();
    message_->setText(QStringLiteral(
        "This code no longer works (it expired or was typed wrong too often). Close this "
        "window and pair again."));
  }
}

}  // namespace tolvara
