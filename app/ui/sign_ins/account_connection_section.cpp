#include "ui/sign_ins/account_connection_section.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "adapters/adapter_registry.h"
#include "adapters/platform_adapter.h"
#include "state/app_services.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "state/sign_in_view.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/failure_text.h"
#include "widgets/layout_clearing.h"
#include "widgets/motion.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

// The ink well of the header: link icon, "Connection", and a chevron that turns with the state.
class ConnectionFoldHeader : public QAbstractButton {
 public:
  explicit ConnectionFoldHeader(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setText(QStringLiteral("Connection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
  }
  QSize sizeHint() const override { return {200, std::max(22, fontMetrics().height()) + 20}; }

 protected:
  void enterEvent(QEnterEvent*) override {
    hovered_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hovered_ = false;
    update();
  }
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || hasFocus()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.tl.surfaceHover);
      p.drawRect(rect());
    }
    // Padding 16, 10, 12, 10.
    const QRectF inner = QRectF(rect()).adjusted(16, 10, -12, -10);
    paintIcon(p, TlIcon::link, QRectF(inner.left(), inner.center().y() - 9, 18, 18),
              theme.tl.textMuted);
    p.setPen(theme.tl.text);
    p.setFont(theme.text.labelLarge.font());
    p.drawText(inner.adjusted(26, 0, -30, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    paintIcon(p, isChecked() ? TlIcon::chevronUp : TlIcon::chevronDown,
              QRectF(inner.right() - 22, inner.center().y() - 11, 22, 22), theme.tl.textMuted);
    // The hover tint alone hardly shows where the keys are.
    if (hasFocus()) paintFocusRing(p, QRectF(rect()), Radii::circular(6));
  }

 private:
  bool hovered_ = false;
};

QLabel* connPlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                       bool italic = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont f = font;
  f.setItalic(italic);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(color)));
  return label;
}

QString connNetworkName(AppServices& services, const ConnectedAccount& account) {
  if (const auto adapter = services.registry()->lookup(account.platformId))
    return QString::fromStdString(adapter->descriptor().displayName);
  return QString::fromStdString(account.platformId);
}

}  // namespace

QString connectionSemanticsLabel(const QString& accountName, const QString& network) {
  return QStringLiteral("Connection for %1 on %2").arg(accountName, network);
}

QString connectionWhen(const TimeFormatting& time, Timestamp at) {
  const QDateTime moment = toDateTime(at);
  return QLocale(QLocale::English)
             .toString(moment.toLocalTime().date(), QStringLiteral("d MMM yyyy")) +
         QStringLiteral(", ") + time.clock(moment);
}

KeysTravelWords keysTravelWords(KeysTravel travel) {
  switch (travel) {
    case KeysTravel::synced:
      return {QStringLiteral("Synced"), Tone::success, TlIcon::sync,
              QStringLiteral("Sync keeps these keys the same on your other devices.")};
    case KeysTravel::syncNotWorking:
      return {QStringLiteral("Sync is not working"), Tone::warning, TlIcon::warning,
              QStringLiteral("Sync is set up, but its last run failed: see Settings > Sync.")};
    case KeysTravel::thisDeviceOnly:
      break;
  }
  return {QStringLiteral("Only on this device"), Tone::neutral, std::nullopt,
          QStringLiteral("To have them on another device, turn on Settings > Sync, or use "
                         "Settings > Data & privacy > Move to another device.")};
}

QString oneDeviceOnlyNote(const QString& network) {
  return network + QStringLiteral(
                       " can stay connected on only one device without Sync: the first device "
                       "to renew the sign-in ends the other's.");
}

ConnectionDetails::ConnectionDetails(AppServices& services, ConnectedAccount account,
                                     QWidget* parent)
    : QWidget(parent),
      services_(services),
      account_(std::move(account)),
      connection_(new AccountConnectionNotifier(
          services, account_.id, SignInProviders::of(services).statuses(), services.clock(), this)),
      column_(new QVBoxLayout) {
  setObjectName(QStringLiteral("connection-details-") + QString::fromStdString(account_.id));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 2, 16, 12);
  outer->setSpacing(0);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  outer->addLayout(column_);
  connect(connection_, &AccountConnectionNotifier::changed, this, &ConnectionDetails::rebuild);
  connect(services.settingsNotifier(), &SettingsNotifier::changed, this,
          &ConnectionDetails::rebuild);
  followThemeChanges(this, [this] { rebuild(); });
  rebuild();
}

void ConnectionDetails::rebuild() {
  clearLayout(column_);
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const auto& state = connection_->state();
  if (state.loading) {
    auto* spinner =
        connPlainLabel(QStringLiteral("…"), theme.text.bodySmall.font(), tl.textMuted, this);
    spinner->setObjectName(QStringLiteral("connection-loading"));
    column_->addWidget(spinner);
    return;
  }
  if (state.error || state.missing || !state.connection) {
    auto* line =
        connPlainLabel(QStringLiteral("Could not read this account's keys on this device."),
                       theme.text.bodyMedium.font(), tl.textMuted, this);
    line->setObjectName(QStringLiteral("connection-error"));
    column_->addWidget(line);
    return;
  }
  const AccountConnection& c = *state.connection;
  const QString network = QString::fromStdString(c.networkName);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("connection-panel"));
  panel->setStyleSheet(QStringLiteral("QFrame#connection-panel { background: %1; border-radius: "
                                      "%2px; }")
                           .arg(hexColor(tl.surfaceSunken))
                           .arg(Radii::circular(10)));
  auto* body = new QVBoxLayout(panel);
  body->setContentsMargins(12, 12, 12, 12);
  body->setSpacing(10);
  auto* summary = connPlainLabel(tierSentence(account_.tier), theme.text.bodyMedium.font(),
                                 tl.textMuted, panel);
  summary->setObjectName(QStringLiteral("connection-summary"));
  body->addWidget(summary);

  QFont upper = theme.text.labelSmall.font();
  upper.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  const QFont value = theme.text.bodyMedium.font();
  const auto addRow = [&](const QString& key, const QString& label) {
    auto* block = new QWidget(panel);
    block->setObjectName(QStringLiteral("connection-row-") + key);
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(connPlainLabel(label, upper, tl.textMuted, block));
    body->addWidget(block);
    return lines;
  };

  addRow(QStringLiteral("network"), QStringLiteral("Network"))
      ->addWidget(connPlainLabel(
          network + QStringLiteral(" · ") + QString::fromStdString(connectionAccountName(account_)),
          value, tl.text, panel));

  auto* posts = addRow(QStringLiteral("how-it-posts"), QStringLiteral("How it posts"));
  posts->addWidget(connPlainLabel(QString::fromStdString(c.method), value, tl.text, panel));
  for (const auto& detail : c.details) {
    posts->addWidget(connPlainLabel(QString::fromStdString(detail.printed()), value,
                                    detail.hidden ? tl.textMuted : tl.text, panel, detail.hidden));
  }

  // The stored status is what the sign-ins page shows; the keys' own dates stand in before the
  // first status is recorded.
  const Timestamp now = SignInProviders::of(services_).now();
  std::optional<SignInLifetime> lifetime = c.signIn;
  const auto statuses = SignInProviders::of(services_).statuses()->byAccount();
  if (const auto stored = statuses.find(account_.id); stored != statuses.end()) {
    const auto adapter = services_.registry()->lookup(account_.platformId);
    const SignInPolicy policy =
        adapter ? adapter->signInPolicyFor(account_) : SignInPolicy::empty();
    if (stored->second.hasConnection)
      lifetime = signInLifetimeOfStatus(stored->second, policy, now);
  }
  if (lifetime) {
    const QColor color = lifetime->state == SignInState::ended ? tl.danger
                         : lifetime->endsSoon                  ? tl.warning
                                                               : tl.text;
    auto* line = connPlainLabel(QString::fromStdString(signInText(*lifetime, signInDay)), value,
                                color, panel);
    line->setObjectName(QStringLiteral("connection-sign-in"));
    addRow(QStringLiteral("sign-in"), QStringLiteral("Sign-in"))->addWidget(line);
  }

  auto* keys = addRow(QStringLiteral("keys"), QStringLiteral("Keys on this device"));
  const KeysTravel travel = currentKeysTravel(services_);
  if (c.keyLabels.empty()) {
    auto* none = connPlainLabel(QString::fromStdString(noStoredKeysText(c)), value,
                                c.keysMissing() ? tl.warning : tl.textMuted, panel);
    none->setObjectName(QStringLiteral("connection-no-keys"));
    keys->addWidget(none);
  } else {
    for (const auto& label : c.keyLabels) {
      auto* line = new QWidget(panel);
      auto* row = new QHBoxLayout(line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      auto* lock = new QLabel(line);
      lock->setFixedSize(13, 13);
      lock->setPixmap(iconPixmap(TlIcon::lock, 13, tl.textMuted));
      row->addWidget(lock);
      auto* text = connPlainLabel(QString::fromStdString(label) + QStringLiteral(": stored"), value,
                                  tl.text, line);
      text->setObjectName(QStringLiteral("connection-key"));
      row->addWidget(text, 1);
      keys->addWidget(line);
    }
    const KeysTravelWords words = keysTravelWords(travel);
    auto* pill = new StatusPill(words.pill, words.tone, words.icon, true, panel);
    pill->setObjectName(QStringLiteral("connection-keys-travel"));
    keys->addSpacing(4);
    keys->addWidget(pill, 0, Qt::AlignLeft);
    keys->addWidget(
        connPlainLabel(words.sentence, theme.text.bodySmall.font(), tl.textMuted, panel));
    if (c.rotatesRefreshTokens && travel != KeysTravel::synced) {
      auto* note = connPlainLabel(oneDeviceOnlyNote(network), theme.text.bodySmall.font(),
                                  tl.textMuted, panel);
      note->setObjectName(QStringLiteral("connection-one-device"));
      keys->addWidget(note);
    }
  }

  addRow(QStringLiteral("connected"), QStringLiteral("Connected"))
      ->addWidget(
          connPlainLabel(connectionWhen(TimeFormatting::from(services_.settings()), c.connectedAt),
                         value, tl.text, panel));

  auto* copy = new QPushButton(QStringLiteral("Copy setup"), panel);
  copy->setObjectName(QStringLiteral("connection-copy-setup"));
  copy->setProperty("tlRole", QStringLiteral("outlined"));
  copy->setIcon(iconOf(TlIcon::copy, 16, tl.accent));
  copy->setCursor(Qt::PointingHandCursor);
  connect(copy, &QPushButton::clicked, this, &ConnectionDetails::copySetup);
  body->addWidget(copy, 0, Qt::AlignLeft);
  column_->addWidget(panel);
}

void ConnectionDetails::copySetup() {
  const auto& state = connection_->state();
  if (!state.connection) return;
  try {
    const std::string text =
        connectionCopyHeader(connectionDeviceLabel(), SignInProviders::of(services_).now()) +
        "\n\n" + connectionSetupText(account_, *state.connection, currentKeysTravel(services_));
    QApplication::clipboard()->setText(QString::fromStdString(text));
    showToast(this, QStringLiteral("Setup copied, without keys or passwords"), TlIcon::check);
  } catch (...) {
    showToast(
        this,
        QStringLiteral("Could not copy the setup: ") + failureReason(std::current_exception()),
        TlIcon::error);
  }
}

AccountConnectionSection::AccountConnectionSection(AppServices& services, ConnectedAccount account,
                                                   QWidget* parent)
    : QWidget(parent),
      services_(services),
      account_(std::move(account)),
      header_(new ConnectionFoldHeader(this)),
      body_(new QWidget(this)),
      fold_(new QVariantAnimation(this)) {
  const QString id = QString::fromStdString(account_.id);
  setObjectName(QStringLiteral("connection-section-") + id);
  header_->setObjectName(QStringLiteral("connection-header-") + id);
  header_->setAccessibleName(connectionSemanticsLabel(QString::fromStdString(account_.displayName),
                                                      connNetworkName(services_, account_)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header_);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  body_->setMaximumHeight(0);
  body_->hide();
  column->addWidget(body_);
  fold_->setEasingCurve(easeOutCubic());
  connect(fold_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { body_->setMaximumHeight(v.toInt()); });
  connect(fold_, &QVariantAnimation::finished, this, [this] {
    if (expanded_) {
      body_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
      body_->hide();
    }
  });
  connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void AccountConnectionSection::setExpanded(bool expanded) {
  if (expanded == expanded_) return;
  expanded_ = expanded;
  header_->setChecked(expanded);
  if (expanded && !details_) {
    details_ = new ConnectionDetails(services_, account_, body_);
    body_->layout()->addWidget(details_);
  }
  fold_->stop();
  const int duration = currentTheme().motion(160);
  const int full = body_->layout()->sizeHint().height();
  if (expanded) body_->show();
  if (duration == 0) {
    body_->setMaximumHeight(expanded ? QWIDGETSIZE_MAX : 0);
    body_->setVisible(expanded);
    return;
  }
  fold_->setDuration(duration);
  fold_->setStartValue(expanded ? 0 : body_->height());
  fold_->setEndValue(expanded ? full : 0);
  fold_->start();
}

}  // namespace tolvara
