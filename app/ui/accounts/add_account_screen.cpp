#include "ui/accounts/add_account_screen.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "adapters/adapter_registry.h"
#include "state/app_services.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/accounts/add_account_steps.h"
#include "ui/accounts/connect_form.h"
#include "ui/compose/target_picker.h"
#include "widgets/account_avatar.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/motion.h"
#include "widgets/page_layout.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"

namespace tolvara {

namespace {

QString addQ(const std::string& s) {
  return QString::fromStdString(s);
}

constexpr int kWaitForListMs = 5000;

// The flow's steps are separate pages of the router; the page built last tells the next one
// where the flow came from, so the new step can slide in from the right side.
QPointer<AddAccountScreen>& addLatestScreen() {
  static QPointer<AddAccountScreen> latest;
  return latest;
}

// Draws its widget faded and shifted sideways by a fraction of the widget's width.
class AddStepSlideEffect : public QGraphicsEffect {
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setProgress(double shift, double opacity) {
    shift_ = shift;
    opacity_ = opacity;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const double width = pixmap.width() / pixmap.devicePixelRatio();
    painter->save();
    painter->setOpacity(opacity_);
    painter->drawPixmap(QPointF(offset) + QPointF(shift_ * width, 0), pixmap);
    painter->restore();
  }

 private:
  double shift_ = 0;
  double opacity_ = 1;
};

// The picture of the step being left, fading out above the new one while it slides away.
class AddStepGhost : public QWidget {
 public:
  AddStepGhost(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setProgress(double shift, double opacity) {
    shift_ = shift;
    opacity_ = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(QPointF(shift_ * width(), 0), picture_);
  }

 private:
  QPixmap picture_;
  double shift_ = 0;
  double opacity_ = 1;
};

// The check on the new account's avatar: a success disc that grows in with a slight overshoot.
class AddSuccessBadge : public QWidget {
 public:
  explicit AddSuccessBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("success-badge"));
    setFixedSize(30, 30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setScale(double scale) {
    scale_ = scale;
    update();
  }
  double scale() const { return scale_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(scale_, scale_);
    p.translate(-centre);
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(tl.surface, 2.5));
    p.setBrush(tl.success);
    p.drawEllipse(disc);
    paintIcon(p, TlIcon::check, disc.adjusted(7, 7, -7, -7), tl.onAccent);
  }

 private:
  double scale_ = 1;
};

}  // namespace

AddAccountScreen::AddAccountScreen(AppServices& services, QMap<QString, QString> query,
                                   AccountScreensHooks hooks, QWidget* parent)
    : QWidget(parent), services_(services), query_(std::move(query)), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("add-account-screen"));
  place_ = addAccountPlaceOf(query_, *services_.registry(), [this](const QString& id) {
    return services_.accounts()->byId(id.toStdString()).has_value() ||
           (justConnected_ && addQ(justConnected_->id) == id);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QPointer<AddAccountScreen> previous = addLatestScreen();
  addLatestScreen() = this;
  build();
  if (previous && previous->isVisible() && previous->place_ != place_) slideIn(stepBody_, previous);
}

void AddAccountScreen::slideIn(QWidget* body, const AddAccountScreen* previous) {
  const int duration = currentTheme().motion(240);
  if (duration <= 0 || !body) return;
  slideDirection_ = previous->shownStep() <= shownStep() ? 1 : -1;
  const double from = 0.04 * slideDirection_;
  auto* effect = new AddStepSlideEffect(body);
  effect->setProgress(from, 0);
  body->setGraphicsEffect(effect);
  // The step being left stays in view until the new one has come in, at the same place.
  QPointer<AddStepGhost> ghost;
  if (previous->stepBody_) {
    ghost = new AddStepGhost(previous->stepBody_->grab(), body->parentWidget());
    ghost->resize(previous->stepBody_->size());
    ghost->show();
    ghost->raise();
  }
  slide_ = new QVariantAnimation(this);
  slide_->setDuration(duration);
  slide_->setStartValue(0.0);
  slide_->setEndValue(1.0);
  slide_->setEasingCurve(easeOutCubic());
  connect(slide_, &QVariantAnimation::valueChanged, body,
          [body, effect, ghost, from](const QVariant& v) {
            const double t = v.toDouble();
            effect->setProgress(from * (1 - t), t);
            if (!ghost) return;
            // The new body has its place once the page is laid out.
            ghost->move(body->pos());
            ghost->setProgress(from * t, 1 - t);
          });
  connect(slide_, &QVariantAnimation::finished, body, [body, ghost] {
    body->setGraphicsEffect(nullptr);
    if (ghost) ghost->deleteLater();
  });
  slide_->start(QAbstractAnimation::DeleteWhenStopped);
}

AddAccountStep AddAccountScreen::shownStep() const {
  if (connectedWhileAway_ && place_.step == AddAccountStep::connect) return AddAccountStep::done;
  return place_.step;
}

void AddAccountScreen::build() {
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  form_ = nullptr;
  const AddAccountStep step = shownStep();
  body_ = new PageBody(step == AddAccountStep::platform ? 1100 : 760, this);
  layout()->addWidget(body_);
  auto* column = body_->column();
  const auto& registry = *services_.registry();
  const auto descriptor = place_.platformId.isEmpty()
                              ? std::nullopt
                              : registry.descriptor(place_.platformId.toStdString());

  auto* top = new QHBoxLayout;
  auto* back = new ToolButton(TlIcon::back, QStringLiteral("Back"), 36);
  back->setObjectName(QStringLiteral("add-back"));
  connect(back, &QAbstractButton::clicked, this,
          [this] { hooks_.back(addAccountBackLocation(place_, *services_.registry())); });
  top->addWidget(back);
  top->addSpacing(8);
  top->addWidget(stepper(step), 1);
  top->addSpacing(8);
  column->addLayout(top);
  column->addSpacing(20);

  const bool compact = isCompactWidth(window() ? window()->width() : width());
  if (step == AddAccountStep::platform || (step == AddAccountStep::tier && descriptor)) {
    const QString title = step == AddAccountStep::platform
                              ? QStringLiteral("Pick a platform")
                              : QStringLiteral("How should TOLVARA post to ") +
                                    addQ(descriptor->displayName) + QStringLiteral("?");
    auto* heading = accountsLabel(title, false, compact ? 22 : 28, 700);
    heading->setObjectName(QStringLiteral("add-title"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (step == AddAccountStep::platform) {
      column->addSpacing(4);
      auto* line = accountsLabel(
          QStringLiteral("Every platform works: automatically through an API, or through "
                         "hand-off when the API is closed to normal accounts."),
          true, 14);
      line->setWordWrap(true);
      column->addWidget(line);
    }
    column->addSpacing(20);
  }

  stepBody_ = new QWidget;
  stepBody_->setObjectName(QStringLiteral("add-step-body"));
  auto* stepColumn = new QVBoxLayout(stepBody_);
  stepColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(stepBody_);
  switch (step) {
    case AddAccountStep::platform: {
      std::map<std::string, int> counts;
      for (const auto& a : services_.accounts()->items()) ++counts[a.platformId];
      stepColumn->addWidget(new PlatformPicker(registry, counts, [this](const QString& id) {
        if (auto d = services_.registry()->descriptor(id.toStdString()))
          hooks_.navigate(firstStepLocation(*d));
      }));
      break;
    }
    case AddAccountStep::tier:
      stepColumn->addWidget(new TierPicker(*descriptor, [this](PlatformTier tier) {
        hooks_.navigate(addAccountLocation(
            {.step = AddAccountStep::connect, .platformId = place_.platformId, .tier = tier}));
      }));
      break;
    case AddAccountStep::connect:
      form_ = new ConnectForm(
          services_, *descriptor, *place_.tier,
          [this](const ConnectedAccount& account) { connected(account); }, hooks_);
      stepColumn->addWidget(form_);
      break;
    case AddAccountStep::done: {
      std::optional<ConnectedAccount> account;
      if (!place_.accountId.isEmpty())
        account = services_.accounts()->byId(place_.accountId.toStdString());
      if (!account) account = justConnected_;
      if (account) stepColumn->addWidget(success(*account));
      break;
    }
  }
  column->addStretch(1);
}

QWidget* AddAccountScreen::stepper(AddAccountStep step) {
  const TlColors& tl = currentTheme().tl;
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("add-stepper"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const int current = std::min(static_cast<int>(step), 2);
  const bool done = step == AddAccountStep::done;
  const QStringList names{QStringLiteral("Platform"), QStringLiteral("How to post"),
                          QStringLiteral("Connect")};
  for (int i = 0; i < names.size(); ++i) {
    if (i > 0) {
      auto* chevron = new QLabel(row);
      chevron->setPixmap(iconPixmap(TlIcon::forward, 12, tl.textFaint));
      layout->addWidget(chevron);
    }
    const bool passed = i < current || done;
    const bool here = i == current && !done;
    auto* pill = new QLabel(row);
    pill->setObjectName(QStringLiteral("step-") + QString::number(i + 1));
    pill->setTextFormat(Qt::PlainText);
    pill->setText((passed ? QStringLiteral("✓ ") : QString::number(i + 1) + QStringLiteral("  ")) +
                  names[i]);
    pill->setProperty("current", here);
    setThemedStyleSheet(pill, [=](const TlColors& tl) {
      return QStringLiteral(
                 "background: %1; color: %2; border-radius: %3px;"
                 " padding: 5px 12px; font-size: 12.5px; font-weight: 600;")
          .arg(hexColor(here ? tl.accentSoft : tl.surfaceSunken),
               hexColor(here ? tl.accent : tl.textMuted))
          .arg(Radii::circular(14));
    });
    layout->addWidget(pill);
  }
  layout->addStretch(1);
  return row;
}

QWidget* AddAccountScreen::success(const ConnectedAccount& account) {
  const auto& registry = *services_.registry();
  const auto descriptor = registry.descriptor(account.platformId);
  const QString network = descriptor ? addQ(descriptor->displayName) : QStringLiteral("Account");
  auto* card = new TlCard;
  card->setObjectName(QStringLiteral("add-success"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(10);
  auto* avatarBox = new QWidget(card);
  avatarBox->setFixedSize(84, 84);
  new AccountAvatar(account, 84, true, avatarBox);
  auto* badge = new AddSuccessBadge(avatarBox);
  badge->move(0, 0);
  if (const int duration = currentTheme().motion(420); duration > 0) {
    badge->setScale(0.6);
    QEasingCurve overshoot(QEasingCurve::BezierSpline);
    overshoot.addCubicBezierSegment(QPointF(0.175, 0.885), QPointF(0.32, 1.275), QPointF(1, 1));
    badgeGrow_ = new QVariantAnimation(badge);
    badgeGrow_->setDuration(duration);
    badgeGrow_->setStartValue(0.6);
    badgeGrow_->setEndValue(1.0);
    badgeGrow_->setEasingCurve(overshoot);
    connect(badgeGrow_, &QVariantAnimation::valueChanged, badge,
            [badge](const QVariant& v) { badge->setScale(v.toDouble()); });
    badgeGrow_->start(QAbstractAnimation::DeleteWhenStopped);
  }
  column->addWidget(avatarBox, 0, Qt::AlignHCenter);
  auto* title = accountsLabel(network + QStringLiteral(" is connected"), false, 22, 700, card);
  title->setObjectName(QStringLiteral("success-title"));
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto* who =
      accountsLabel(addQ(account.handle.value_or(account.displayName)), true, 14, 400, card);
  who->setObjectName(QStringLiteral("success-handle"));
  who->setAlignment(Qt::AlignHCenter);
  column->addWidget(who);
  column->addWidget(new TierBadge(account.tier, false, card), 0, Qt::AlignHCenter);
  auto* sentence = accountsLabel(tierSentence(account.tier), true, 13.5, 400, card);
  column->addLayout(accountsCentred(sentence, 440));
  column->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  buttons->addStretch(1);
  auto* write = new PrimaryAction(QStringLiteral("Write a post"), TlIcon::compose, false, card);
  write->setObjectName(QStringLiteral("success-write"));
  connect(write, &QAbstractButton::clicked, this, [this, account] { writePost(account); });
  buttons->addWidget(write);
  auto* another = makeOutlinedButton(QStringLiteral("Add another"), TlIcon::add, card);
  another->setObjectName(QStringLiteral("success-add-another"));
  connect(another, &QPushButton::clicked, this,
          [this] { hooks_.navigate(QStringLiteral("/accounts/add")); });
  buttons->addWidget(another);
  if (descriptor) {
    auto* same = makeTextButton(QStringLiteral("Another ") + network + QStringLiteral(" account"),
                                std::nullopt, card);
    same->setObjectName(QStringLiteral("success-same-network"));
    connect(same, &QPushButton::clicked, this,
            [this, d = *descriptor] { hooks_.navigate(firstStepLocation(d)); });
    buttons->addWidget(same);
  }
  buttons->addStretch(1);
  column->addLayout(buttons);
  return card;
}

void AddAccountScreen::writePost(const ConnectedAccount& account) {
  if (auto* composer = services_.composer() ? services_.composer()->notifier() : nullptr) {
    if (isArtAccount(*services_.registry(), account)) {
      // Artwork under way and the other art sites chosen for it stay.
      setArtworkMode(services_, true, account.id);
    } else {
      const auto& selected = composer->state().selected;
      if (std::find(selected.begin(), selected.end(), account.id) == selected.end())
        composer->toggleAccount(account.id);
    }
  }
  hooks_.navigate(QStringLiteral("/compose"));
}

void AddAccountScreen::connected(const ConnectedAccount& account) {
  justConnected_ = account;
  if (!isVisible()) {
    // The user went elsewhere meanwhile: the page shows the success when they come back,
    // without a history entry of its own.
    connectedWhileAway_ = true;
    build();
    return;
  }
  const QString location =
      addAccountLocation({.step = AddAccountStep::done, .accountId = addQ(account.id)});
  const auto go = [this, location] {
    if (hooks_.replaceNext) hooks_.replaceNext();
    hooks_.navigate(location);
  };
  // The next page finds the account in the list; wait for the list to bring it.
  if (services_.accounts()->byId(account.id)) {
    go();
    return;
  }
  auto* waiter = new QObject(this);
  const std::string id = account.id;
  connect(services_.accounts(), &AccountsNotifier::changed, waiter, [this, waiter, id, go] {
    if (!services_.accounts()->byId(id)) return;
    waiter->deleteLater();
    go();
  });
  QTimer::singleShot(kWaitForListMs, waiter, [this, waiter] {
    waiter->deleteLater();
    connectedWhileAway_ = true;
    build();
  });
}

}  // namespace tolvara
