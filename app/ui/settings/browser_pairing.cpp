#include "ui/settings/pair_browser_dialog.h"

#include <QBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "platform/browser_bridge.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

QString pairingTimeLeft(std::chrono::microseconds left) {
  const auto seconds = std::max<std::int64_t>(
      0, (left.count() + 999'999) / 1'000'000);  // rounded up: 0.2 s left still reads 0:01
  return QStringLiteral("Works once, for ") + QString::number(seconds / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(" more.");
}

PairBrowserDialog::PairBrowserDialog(std::shared_ptr<BrowserBridge> bridge, QWidget* parent,
                                     Clock clock)
    : QDialog(parent), bridge_(std::move(bridge)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("pair-browser-dialog"));
  setWindowTitle(QStringLiteral("Pair a browser"));
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  auto* title = makeTextLabel(QStringLiteral("Pair a browser"), type.titleLarge, tl.text, this);
  layout->addWidget(title);
  layout->addSpacing(8);

  heading_ = makeTextLabel(QStringLiteral("Your pairing code"), type.titleSmall, tl.text, this);
  heading_->setObjectName(QStringLiteral("pair-browser-heading"));
  layout->addWidget(heading_);
  codeLabel_ = new QLabel(this);
  codeLabel_->setObjectName(QStringLiteral("pair-browser-code"));
  codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(40);
  mono.setBold(true);
  mono.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  codeLabel_->setFont(mono);
  layout->addWidget(codeLabel_);
  remaining_ = makeTextLabel({}, type.bodyMedium, tl.textMuted, this);
  remaining_->setObjectName(QStringLiteral("pair-browser-remaining"));
  layout->addWidget(remaining_);
  message_ = makeTextLabel({}, type.bodyMedium, tl.text, this);
  message_->setObjectName(QStringLiteral("pair-browser-message"));
  message_->setWordWrap(true);
  layout->addWidget(message_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  newCode_ = makeFilledButton(QStringLiteral("New code"), std::nullopt, this);
  newCode_->setObjectName(QStringLiteral("pair-browser-new-code"));
  connect(newCode_, &QPushButton::clicked, this, &PairBrowserDialog::newCode);
  buttons->addWidget(newCode_);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("pair-browser-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, &PairBrowserDialog::tick);
  connect(this, &QDialog::finished, this, [this] {
    ticker_.stop();
    cancelOwnCode();
  });
  QPointer<PairBrowserDialog> self(this);
  listener_ = bridge_->addListener({.changed = [self] {
    if (self) self->bridgeChanged();
  }});
  newCode();
}

PairBrowserDialog::~PairBrowserDialog() {
  bridge_->removeListener(listener_);
  cancelOwnCode();
}

void PairBrowserDialog::newCode() {
  pairedBefore_ = bridge_->paired().size();
  const auto code = bridge_->startPairing();
  message_->clear();
  message_->hide();
  newCode_->hide();
  if (!code) {
    code_.clear();
    heading_->hide();
    codeLabel_->hide();
    remaining_->hide();
    message_->setText(QStringLiteral(
        "The extension bridge is not running. Turn on Let the extension fill in posts first."));
    message_->show();
    return;
  }
  code_ = QString::fromStdString(code->code);
  expiresAt_ = code->expiresAt;
  codeLabel_->setText(code_.left(3) + QLatin1Char(' ') + code_.mid(3));
  heading_->show();
  codeLabel_->show();
  remaining_->show();
  ticker_.start();
  tick();
}

void PairBrowserDialog::tick() {
  if (code_.isEmpty()) return;
  const TlColors& tl = currentTheme().tl;
  const auto left = expiresAt_ - clock_();
  if (left.count() > 0) {
    heading_->setText(QStringLiteral("Your pairing code"));
    remaining_->setText(pairingTimeLeft(left));
    setTextColour(codeLabel_, tl.text);
    return;
  }
  ticker_.stop();
  heading_->setText(QStringLiteral("This code has expired"));
  remaining_->setText(QStringLiteral("Make a new one to pair."));
  setTextColour(codeLabel_, tl.textFaint);
  newCode_->show();
  cancelOwnCode();
}

void PairBrowserDialog::cancelOwnCode() {
  // A code nobody used must not outlive the window that showed it.
  const auto pending = bridge_->pairing();
  if (pending && !code_.isEmpty() && QString::fromStdString(pending->code) == code_) {
    bridge_->cancelPairing();
  }
}

void PairBrowserDialog::showEnded(const QString& message) {
  ticker_.stop();
  code_.clear();
  codeLabel_->hide();
  heading_->hide();
  remaining_->hide();
  message_->setText(message);
  message_->show();
  newCode_->show();
}

void PairBrowserDialog::bridgeChanged() {
  if (code_.isEmpty() || result() == QDialog::Accepted) return;
  const auto paired = bridge_->paired();
  if (paired.size() > pairedBefore_) {
    // The browser is in the stored list now: say so where the user asked for it.
    ticker_.stop();
    showToast(parentWidget() ? parentWidget() : this,
              QStringLiteral("Paired with ") + QString::fromStdString(paired.back().label),
              TlIcon::check);
    accept();
    return;
  }
  const auto pending = bridge_->pairing();
  if (pending && QString::fromStdString(pending->code) == code_) return;
  if (!(clock_() < expiresAt_)) {
    tick();
    return;
  }
  showEnded(QStringLiteral("Too many wrong tries, so the code was cancelled. Make a new one."));
}

}  // namespace tolvara
