#include "ui/settings/browser_pairing.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/plain_text.h"

namespace tolvara {

QString pairingTimeLeft(std::chrono::microseconds left) {
  const auto seconds = std::max<std::int64_t>(
      0, (left.count() + 999'999) / 1'000'000);  // rounded up: 0.2 s left still reads 0:01
  return QStringLiteral("Works once, for ") + QString::number(seconds / 60) + QLatin1Char(':') +
         QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0')) + QStringLiteral(" more.");
}

// ---- BrowserPairing ----------------------------------------------------------------------

BrowserPairing::BrowserPairing(std::shared_ptr<BrowserBridge> bridge, Clock clock, QObject* parent)
    : QObject(parent), bridge_(std::move(bridge)), clock_(std::move(clock)) {
  ticker_.setInterval(1000);
  connect(&ticker_, &QTimer::timeout, this, &BrowserPairing::tick);
  QPointer<BrowserPairing> self(this);
  // Later: the bridge tells while it is still answering the extension.
  listener_ = bridge_->addListener(
      {.changed =
           [self] {
             QTimer::singleShot(0, self, [self] {
               if (self) self->bridgeChanged();
             });
           },
       .pairStored =
           [self](const PairedBrowser& browser, const std::optional<std::string>& error) {
             if (self) self->stored(browser, error);
           }});
}

BrowserPairing::~BrowserPairing() {
  bridge_->removeListener(listener_);
  const auto pending = bridge_->pairing();
  if (code_ && pending && pending->code == code_->code) bridge_->cancelPairing();
}

void BrowserPairing::start() {
  pairedBefore_ = bridge_->paired().size();
  awaitingStore_ = false;
  code_ = bridge_->startPairing();
  if (code_) {
    ticker_.start();
  } else {
    ticker_.stop();
  }
  Q_EMIT shownChanged();
}

void BrowserPairing::cancel() {
  if (!code_) return;
  const auto pending = bridge_->pairing();
  const bool own = pending && pending->code == code_->code;
  takeOff();
  if (own) bridge_->cancelPairing();
}

QString BrowserPairing::code() const {
  return code_ ? QString::fromStdString(code_->code) : QString();
}

bool BrowserPairing::expired() const {
  return code_ && !(clock_() < code_->expiresAt);
}

std::chrono::microseconds BrowserPairing::left() const {
  return code_ ? std::max(code_->expiresAt - clock_(), std::chrono::microseconds{0})
               : std::chrono::microseconds{0};
}

void BrowserPairing::tick() {
  if (!code_) return;
  // The bridge refuses an expired code by itself; the panel keeps it on screen, muted, with
  // "New code", until the user acts.
  if (expired()) ticker_.stop();
  Q_EMIT ticked();
}

void BrowserPairing::takeOff() {
  ticker_.stop();
  code_.reset();
  Q_EMIT shownChanged();
}

void BrowserPairing::bridgeChanged() {
  if (!code_) return;
  const auto pending = bridge_->pairing();
  if (pending && pending->code == code_->code) return;
  const bool grew = bridge_->paired().size() > pairedBefore_;
  const bool stillListening = bridge_->status().state == BrowserBridgeState::listening;
  const bool ranOut = expired();
  takeOff();
  if (grew) {
    // Named once the store holds it.
    awaitingStore_ = true;
    return;
  }
  // A bridge that stopped took every code with it: nothing to say about this one.
  if (!stillListening) return;
  if (ranOut) {
    Q_EMIT ended(QStringLiteral("The code expired. Make a new one."), TlIcon::info);
  } else {
    Q_EMIT ended(QStringLiteral("Too many wrong tries, so the code was cancelled. Make a new one."),
                 TlIcon::warning);
  }
}

void BrowserPairing::stored(const PairedBrowser& browser, const std::optional<std::string>& error) {
  // The store may answer before the bridge's own change comes round.
  if (!awaitingStore_ && !code_) return;
  awaitingStore_ = false;
  if (code_) takeOff();
  const QString name = QString::fromStdString(browser.label);
  if (error) {
    Q_EMIT ended(QStringLiteral("Could not save the pairing with ") + name + QStringLiteral(": ") +
                     cleanFailureText(*error),
                 TlIcon::error);
    return;
  }
  Q_EMIT ended(QStringLiteral("Paired with ") + name, TlIcon::check);
}

// ---- PairingCodePanel --------------------------------------------------------------------

namespace {

// The code in a large monospaced bold face, drawn smaller when its line is narrower; muted once
// the code expired.
class PairingCodeText : public QLabel {
 public:
  explicit PairingCodeText(QWidget* parent) : QLabel(parent) {
    QFont face = monoFont(40, QFont::Bold);
    face.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    setFont(face);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  void setMuted(bool muted) {
    if (muted_ == muted) return;
    muted_ = muted;
    update();
  }
  QSize minimumSizeHint() const override { return {48, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(font());
    const double natural = metrics.horizontalAdvance(text());
    QFont face = font();
    if (natural > width()) face.setPixelSize(std::max(8, static_cast<int>(40 * width() / natural)));
    p.setFont(face);
    const TlColors& tl = currentTheme().tl;
    p.setPen(muted_ ? tl.textMuted : tl.text);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
  }

 private:
  bool muted_ = false;
};

}  // namespace

PairingCodePanel::PairingCodePanel(BrowserPairing& pairing, QWidget* parent)
    : QFrame(parent), pairing_(pairing) {
  setObjectName(QStringLiteral("pairing-code-panel"));
  const TypeScale& type = currentTheme().text;
  layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  layout_->setContentsMargins(0, 4, 0, 4);
  layout_->setSpacing(12);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  heading_ = plainLabel(new QLabel(this));
  heading_->setObjectName(QStringLiteral("pairing-code-heading"));
  heading_->setFont(type.titleSmall.font());
  setTextTone(heading_, TextTone::text);
  texts->addWidget(heading_);
  code_ = new PairingCodeText(this);
  code_->setObjectName(QStringLiteral("pairing-code"));
  texts->addWidget(code_);
  remaining_ = plainLabel(new QLabel(this));
  remaining_->setObjectName(QStringLiteral("pairing-code-remaining"));
  remaining_->setFont(type.bodyMedium.font());
  remaining_->setWordWrap(true);
  setTextTone(remaining_, TextTone::muted);
  texts->addWidget(remaining_);
  layout_->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  newCode_ = makeFilledButton(QStringLiteral("New code"), std::nullopt, this);
  newCode_->setObjectName(QStringLiteral("pairing-new-code"));
  connect(newCode_, &QPushButton::clicked, &pairing_, &BrowserPairing::start);
  buttons->addWidget(newCode_);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("pairing-cancel"));
  cancel->setAccessibleName(QStringLiteral("Cancel pairing"));
  connect(cancel, &QPushButton::clicked, &pairing_, &BrowserPairing::cancel);
  buttons->addWidget(cancel);
  layout_->addLayout(buttons);
  layout_->setAlignment(buttons, Qt::AlignVCenter);

  connect(&pairing_, &BrowserPairing::ticked, this, &PairingCodePanel::redraw);
  redraw();
}

void PairingCodePanel::redraw() {
  const QString code = pairing_.code();
  const bool expired = pairing_.expired();
  heading_->setText(expired ? QStringLiteral("This code has expired")
                            : QStringLiteral("Your pairing code"));
  code_->setText(code.left(3) + QLatin1Char(' ') + code.mid(3));
  // Read one character at a time, as it is typed.
  code_->setAccessibleName(heading_->text() + QStringLiteral(": ") +
                           QStringList(code.split(QString(), Qt::SkipEmptyParts)).join(' '));
  static_cast<PairingCodeText*>(code_)->setMuted(expired);
  remaining_->setText(expired ? QStringLiteral("Make a new one to pair.")
                              : pairingTimeLeft(pairing_.left()));
  newCode_->setVisible(expired);
}

void PairingCodePanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A narrow page puts the buttons under the code, which then keeps its full size longer.
  const auto direction =
      event->size().width() < 400 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
  if (layout_->direction() != direction) layout_->setDirection(direction);
}

}  // namespace tolvara
