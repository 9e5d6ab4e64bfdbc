#include "ui/sign_ins/sign_ins_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "adapters/adapter_context.h"
#include "platform/app_log.h"
#include "publish/sign_in_status_tracker.h"
#include "publish/sign_in_warning_text.h"
#include "state/app_services.h"
#include "state/app_services_core.h"
#include "state/background.h"
#include "state/providers.h"
#include "state/sign_in_providers.h"
#include "state/sign_in_state.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/sign_ins/reconnect_account.h"
#include "widgets/account_avatar.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr int kRowsStackBelow = 620;
// Below this the actions get a line of their own under the identity and dates, so names and
// dates keep their room.
constexpr int kRowActionsInlineFrom = 860;
constexpr int kRowActionsWidth = 370;

QString signInsText(const std::string& text) {
  return QString::fromStdString(text);
}

QString signInGroupName(SignInGroup group) {
  switch (group) {
    case SignInGroup::mustReconnect:
      return QStringLiteral("mustReconnect");
    case SignInGroup::renewsWhenPosting:
      return QStringLiteral("renewsWhenPosting");
    case SignInGroup::noEndDate:
      return QStringLiteral("noEndDate");
  }
  return {};
}

QLabel* signInsLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                     bool wrap = true) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(hexColor(color)));
  return label;
}

// A label that keeps to one line and ends in an ellipsis.
class SignInsElidedLabel : public QLabel {
 public:
  SignInsElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setPlainToolTip(this, full_);
    setAccessibleName(full_);
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

std::string signInsNetworkOf(const SignInRow& row) {
  return row.network;
}

}  // namespace

QString signInsSubtitle(const SignInRowGroups& groups) {
  std::size_t counts[3] = {0, 0, 0};
  std::size_t total = 0;
  for (const auto& [group, rows] : groups) {
    counts[static_cast<int>(group)] += rows.size();
    total += rows.size();
  }
  if (total == 0)
    return QStringLiteral("When each connection ends, and what TOLVARA does about it.");
  return QStringLiteral("%1 need you · %2 renew when TOLVARA posts · %3 with no end date known")
      .arg(counts[0])
      .arg(counts[1])
      .arg(counts[2]);
}

SignInDateLine signInRowDateLine(const SignInRow& row, Timestamp now) {
  const SignInStatus& status = row.status;
  if (!status.hasConnection) return {QStringLiteral("No sign-in stored"), false, true};
  if (status.expiresAt) {
    return {(status.about ? QStringLiteral("About ") : QString()) +
                signInsText(signInDateWords(status, *status.expiresAt)),
            signInUrgencyOf(status, now) == SignInUrgency::ended, false};
  }
  if (status.renewsItself) return {QStringLiteral("No end date known"), false, true};
  switch (status.limit) {
    case SignInLimit::none:
      return {QStringLiteral("No end date"), false, true};
    case SignInLimit::date:
      return {QStringLiteral("No date known yet"), false, true};
    case SignInLimit::idleUnknown:
      return {QStringLiteral("No date can be known"), false, true};
    case SignInLimit::undocumented:
      break;
  }
  return {QStringLiteral("No published end date"), false, true};
}

std::vector<SignInPillSpec> signInRowPills(const SignInRow& row, Timestamp now) {
  std::vector<SignInPillSpec> pills;
  if (const auto countdown = signInCountdown(row.status, now)) {
    const SignInUrgency urgency = signInUrgencyOf(row.status, now);
    const Tone tone = urgency == SignInUrgency::ended  ? Tone::danger
                      : urgency == SignInUrgency::soon ? Tone::warning
                                                       : Tone::neutral;
    const TlIcon icon = urgency == SignInUrgency::ended ? TlIcon::urgent : TlIcon::schedule;
    pills.push_back({QStringLiteral("countdown"), signInsText(*countdown), tone, icon});
  }
  if (row.status.isHardDeadline && row.status.expiresAt)
    pills.push_back(
        {QStringLiteral("announced"), QStringLiteral("Announced date"), Tone::info, std::nullopt});
  if (row.status.unverified)
    pills.push_back({QStringLiteral("unconfirmed"), QStringLiteral("Not confirmed"), Tone::neutral,
                     std::nullopt});
  if (!row.account.enabled)
    pills.push_back({QStringLiteral("off"), QStringLiteral("Off"), Tone::neutral, std::nullopt});
  return pills;
}

SignInRowActions signInRowActions(const SignInRow& row, SignInGroup group, Timestamp now) {
  SignInRowActions actions;
  const SignInUrgency urgency = signInUrgencyOf(row.status, now);
  actions.reconnect = group == SignInGroup::mustReconnect;
  actions.reconnectFilled = actions.reconnect && urgency != SignInUrgency::calm;
  // Ended and refused sign-ins (the pending error) have nothing left to renew.
  actions.renew = row.account.enabled && urgency != SignInUrgency::ended;
  actions.check = row.account.enabled && row.status.hasConnection;
  return actions;
}

QString signInRowNotes(const SignInRow& row) {
  QStringList parts;
  if (const auto source = signInSourceWords(row)) parts << signInsText(*source);
  if (row.status.lastConfirmedAt)
    parts << QStringLiteral("Last worked ") + signInsText(signInDay(*row.status.lastConfirmedAt)) +
                 QStringLiteral(".");
  if (row.status.unverified) parts << signInsText(signInUnverifiedWords(row.network));
  return parts.join(QLatin1Char(' '));
}

SignInToast renewWords(const SignInRenewalOutcome& outcome, const QString& network) {
  if (outcome.renewed) return {network + QStringLiteral(" sign-in renewed."), TlIcon::check};
  if (!outcome.error)
    return {network + QStringLiteral(" had nothing to renew just now. Its sign-in is as it was."),
            TlIcon::info};
  switch (outcome.error->kind) {
    case PublishErrorKind::auth:
      return {network + QStringLiteral(" refused the renewal. Reconnect it."), TlIcon::urgent};
    case PublishErrorKind::network:
    case PublishErrorKind::quota:
      return {QStringLiteral("Could not reach %1. Nothing changed. Try again later.").arg(network),
              TlIcon::warning};
    default:
      break;
  }
  return {QStringLiteral("Could not renew %1. Nothing changed.").arg(network), TlIcon::error};
}

// ---- Row ----------------------------------------------------------------------------------

namespace {

class SignInRowView : public QWidget {
 public:
  SignInRowView(const SignInRow& row, SignInGroup group, bool busy, int rowWidth, bool compact,
                Timestamp now, SignInsScreen* screen, QWidget* parent)
      : QWidget(parent) {
    const Theme& theme = currentTheme();
    const TlColors& tl = theme.tl;
    setObjectName(QStringLiteral("sign-in-row-") + signInsText(row.account.id));
    const bool narrow = rowWidth < kRowsStackBelow;
    const bool inlineActions = rowWidth >= kRowActionsInlineFrom;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(narrow ? 12 : 10);

    // Identity.
    auto* identity = new QWidget(this);
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(0, 0, 0, 0);
    identityRow->setSpacing(12);
    auto* avatar = new AccountAvatar(row.account, 36, true, identity);
    avatar->setDimmed(!row.account.enabled);
    identityRow->addWidget(avatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new SignInsElidedLabel(signInsText(row.account.displayName), identity);
    name->setFont(theme.text.titleSmall.font());
    name->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.text)));
    names->addWidget(name);
    QString where = signInsText(row.network);
    if (row.account.handle && !row.account.handle->empty())
      where += QStringLiteral(" · ") + signInsText(*row.account.handle);
    auto* network = new SignInsElidedLabel(where, identity);
    network->setFont(theme.text.bodySmall.font());
    network->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.textMuted)));
    names->addWidget(network);
    names->addStretch(1);
    identityRow->addLayout(names, 1);

    // Date line and pills.
    auto* dates = new QWidget(this);
    auto* dateColumn = new QVBoxLayout(dates);
    dateColumn->setContentsMargins(0, 0, 0, 0);
    dateColumn->setSpacing(6);
    const SignInDateLine line = signInRowDateLine(row, now);
    auto* date = signInsLabel(line.text, theme.text.bodyMedium.font(),
                              line.danger  ? tl.danger
                              : line.muted ? tl.textMuted
                                           : tl.text,
                              dates);
    date->setObjectName(QStringLiteral("sign-in-date"));
    dateColumn->addWidget(date);
    const auto pillSpecs = signInRowPills(row, now);
    if (!pillSpecs.empty()) {
      auto* pillBox = new QWidget(dates);
      auto* pills = new FlowLayout(pillBox, 6, 6);
      pills->setContentsMargins(0, 0, 0, 0);
      for (const auto& spec : pillSpecs) {
        auto* pill = new StatusPill(spec.label, spec.tone, spec.icon, true, pillBox);
        pill->setObjectName(QStringLiteral("sign-in-pill-") + spec.key);
        pills->addWidget(pill);
      }
      dateColumn->addWidget(pillBox);
    }

    // Actions, or the spinner while one runs.
    auto* actionBox = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actionBox);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    if (!narrow) actionRow->addStretch(1);
    const int height = compact ? 36 : 48;
    if (busy) {
      auto* spinner = new BusySpinner(18, actionBox);
      spinner->setObjectName(QStringLiteral("sign-in-busy"));
      spinner->setFixedSize(48, 48);
      actionRow->addWidget(spinner);
    } else {
      const SignInRowActions actions = signInRowActions(row, group, now);
      const auto addButton = [&](const QString& key, const QString& label, const char* role,
                                 auto action) {
        auto* button = new QPushButton(label, actionBox);
        button->setObjectName(key);
        button->setProperty("tlRole", QString::fromLatin1(role));
        button->setCursor(Qt::PointingHandCursor);
        // The buttons' shared style sets a taller minimum; the row's own sizes win. The style's
        // heights leave out the outline's two pixels.
        const int border = QLatin1String(role) == QLatin1String("outlined") ? 2 : 0;
        button->setStyleSheet(QStringLiteral("QPushButton { min-width: 48px; min-height: %1px; }")
                                  .arg(height - border));
        const SignInRow copy = row;
        QPointer<SignInsScreen> target(screen);
        QObject::connect(button, &QPushButton::clicked, screen, [target, copy, action] {
          if (target) (target->*action)(copy);
        });
        actionRow->addWidget(button);
      };
      if (actions.reconnect)
        addButton(QStringLiteral("sign-in-reconnect"), QStringLiteral("Reconnect"),
                  actions.reconnectFilled ? "primary" : "outlined", &SignInsScreen::reconnect);
      if (actions.renew)
        addButton(QStringLiteral("sign-in-renew"), QStringLiteral("Renew now"), "outlined",
                  &SignInsScreen::renewNow);
      if (actions.check)
        addButton(QStringLiteral("sign-in-check"), QStringLiteral("Check now"), "text",
                  &SignInsScreen::checkNow);
    }

    if (narrow) {
      column->addWidget(identity);
      column->addWidget(dates);
      column->addWidget(actionBox, 0, Qt::AlignLeft);
    } else {
      auto* top = new QHBoxLayout;
      top->setSpacing(16);
      top->addWidget(identity, 5);
      top->addWidget(dates, 4);
      if (inlineActions) {
        // One width for every row, so the dates stand in one column down the card.
        actionBox->setFixedWidth(kRowActionsWidth);
        top->addWidget(actionBox, 0, Qt::AlignTop);
      }
      column->addLayout(top);
      if (!inlineActions) column->addWidget(actionBox);
    }

    // Text.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* sentence = signInsLabel(signInsText(signInRowSentence(row, now)),
                                  theme.text.bodyMedium.font(), tl.textMuted, this);
    sentence->setObjectName(QStringLiteral("sign-in-sentence"));
    texts->addWidget(sentence);
    const QString notes = signInRowNotes(row);
    if (!notes.isEmpty()) {
      auto* more = signInsLabel(notes, theme.text.bodySmall.font(), tl.textMuted, this);
      more->setObjectName(QStringLiteral("sign-in-notes"));
      texts->addWidget(more);
    }
    column->addLayout(texts);
  }
};

QWidget* signInsDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  line->setStyleSheet(
      QStringLiteral("background: %1; border: none;").arg(hexColor(currentTheme().tl.divider)));
  return line;
}

}  // namespace

// ---- Page ---------------------------------------------------------------------------------

SignInsScreen::SignInsScreen(AppServices& services, SignInsScreenHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      hooks_(std::move(hooks)),
      body_(new PageBody(980, this)),
      groupsColumn_(new QVBoxLayout) {
  setObjectName(QStringLiteral("sign-ins-screen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(body_);
  QVBoxLayout* column = body_->column();
  auto* back = makeTextButton(QStringLiteral("Accounts"), TlIcon::back, body_->content());
  back->setObjectName(QStringLiteral("sign-ins-back"));
  connect(back, &QPushButton::clicked, this, [this] {
    if (hooks_.go) hooks_.go(QStringLiteral("/accounts"));
  });
  column->addWidget(back, 0, Qt::AlignLeft);
  column->addSpacing(8);
  header_ = new PageHeader(QStringLiteral("Sign-ins"), {}, {}, body_->content());
  column->addWidget(header_);
  column->addSpacing(24);
  groupsColumn_->setContentsMargins(0, 0, 0, 0);
  groupsColumn_->setSpacing(0);
  column->addLayout(groupsColumn_);
  column->addStretch(1);

  SignInProviders& providers = SignInProviders::of(services_);
  connect(&providers, &SignInProviders::changed, this, &SignInsScreen::rebuild);
  connect(providers.reconnecting(), &ReconnectingNotifier::changed, this, &SignInsScreen::rebuild);
  followThemeChanges(this, [this] { rebuild(); });
  rebuild();
}

bool SignInsScreen::busy(const std::string& accountId) const {
  return busy_.count(accountId) > 0 ||
         SignInProviders::of(services_).reconnecting()->contains(accountId);
}

int SignInsScreen::rowWidth() const {
  return std::min(980, width() - 2 * pageGutters(width()));
}

int SignInsScreen::rowLayout() const {
  const int w = rowWidth();
  return w < kRowsStackBelow ? 0 : w < kRowActionsInlineFrom ? 1 : 2;
}

void SignInsScreen::rebuild() {
  SignInProviders& providers = SignInProviders::of(services_);
  const Timestamp now = providers.now();
  groups_ = signInRows(services_.accounts()->items(), providers.statuses()->byAccount(),
                       *services_.registry(), now);
  builtLayout_ = rowLayout();
  builtCompact_ = isCompactWidth(window()->width());
  header_->setSubtitle(signInsSubtitle(groups_));
  clearLayout(groupsColumn_);
  QWidget* host = body_->content();
  bool any = false;
  for (const auto& [group, rows] : groups_) {
    if (rows.empty()) continue;
    any = true;
    auto* header =
        new SectionHeader(signInsText(signInGroupTitle(group)),
                          signInsText(signInGroupExplanation(group)), std::nullopt, nullptr, host);
    header->setObjectName(QStringLiteral("sign-in-group-") + signInGroupName(group));
    groupsColumn_->addWidget(header);
    groupsColumn_->addSpacing(12);
    auto* card = new TlCard(host);
    card->setObjectName(QStringLiteral("sign-in-card-") + signInGroupName(group));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) cardColumn->addWidget(signInsDivider(card));
      cardColumn->addWidget(new SignInRowView(rows[i], group, busy(rows[i].account.id), rowWidth(),
                                              builtCompact_, now, this, card));
    }
    groupsColumn_->addWidget(card);
    groupsColumn_->addSpacing(32);
  }
  if (!any) {
    auto* add = makeTextButton(QStringLiteral("Add an account"), TlIcon::add);
    add->setObjectName(QStringLiteral("sign-ins-add-account"));
    connect(add, &QPushButton::clicked, this, [this] {
      if (hooks_.go) hooks_.go(QStringLiteral("/accounts/add"));
    });
    auto* empty =
        new EmptyState(QStringLiteral("Nothing connected yet"),
                       QStringLiteral("Each account you connect shows here with its end date."),
                       std::nullopt, add, host);
    empty->setObjectName(QStringLiteral("sign-ins-empty"));
    groupsColumn_->addWidget(empty);
  }
  auto* guide = makeTextButton(QStringLiteral("How long each network keeps you signed in"),
                               TlIcon::info, host);
  guide->setObjectName(QStringLiteral("sign-ins-guide"));
  connect(guide, &QPushButton::clicked, this, [this] {
    const QString asset = QStringLiteral("sign-in-lifetimes.md");
    if (hooks_.openGuide)
      hooks_.openGuide(this, asset);
    else
      showGuideSheet(this, asset, asset);
  });
  groupsColumn_->addWidget(guide, 0, Qt::AlignLeft);
}

void SignInsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (refreshed_) return;
  refreshed_ = true;
  // After the first frame: the statuses of the page are asked for once it shows.
  QTimer::singleShot(0, this, &SignInsScreen::refreshForPage);
}

void SignInsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (rowLayout() != builtLayout_ || isCompactWidth(window()->width()) != builtCompact_) rebuild();
}

void SignInsScreen::refreshForPage() {
  auto core = services_.core();
  const auto accounts = services_.accounts()->items();
  runInBackground(
      this,
      [core, accounts] {
        core->signInTracker->refreshForPage(accounts, [core]() -> std::unique_ptr<AdapterContext> {
          return connectContextOf(core);
        });
      },
      [] {},
      [](std::exception_ptr error) {
        // A refresh nobody asked for by hand: the page keeps the stored statuses.
        appLogger("sign-in").warn("Could not refresh the sign-ins: " +
                                  failureReason(error).toStdString());
      });
}

void SignInsScreen::runBusy(const std::string& accountId,
                            const std::function<void(std::function<void()>)>& action) {
  if (busy(accountId)) return;
  busy_.insert(accountId);
  rebuild();
  QPointer<SignInsScreen> self(this);
  auto finished = [self, accountId] {
    if (!self) return;
    self->busy_.erase(accountId);
    self->rebuild();
  };
  try {
    action(finished);
  } catch (...) {
    finished();
    showToast(this, QStringLiteral("Could not do that: ") + failureReason(std::current_exception()),
              TlIcon::error);
  }
}

void SignInsScreen::checkNow(const SignInRow& row) {
  if (services_.isDemo()) {
    showToast(this, QStringLiteral("This is the demo: nothing was checked."), TlIcon::info);
    return;
  }
  const ConnectedAccount account = row.account;
  const std::string network = row.network;
  auto check = hooks_.check;
  if (!check) {
    auto core = services_.core();
    check = [core](const ConnectedAccount& account) {
      auto context = connectContextOf(core);
      return core->signInTracker->readFromServer(account, context.get(), {}, true);
    };
  }
  const Timestamp started = SignInProviders::of(services_).now();
  runBusy(account.id, [this, check, account, network, started](std::function<void()> finished) {
    QPointer<SignInsScreen> self(this);
    runInBackground(
        &SignInProviders::of(services_), [check, account] { return check(account); },
        [self, finished, network, started](std::optional<SignInStatus> after) {
          finished();
          if (self)
            showToast(self, signInsText(signInCheckWords(network, started, after)), TlIcon::info);
        },
        [self, finished, network](std::exception_ptr error) {
          finished();
          if (self)
            showToast(self,
                      QStringLiteral("Could not check %1: %2")
                          .arg(signInsText(network), failureReason(error)),
                      TlIcon::error);
        });
  });
}

void SignInsScreen::renewNow(const SignInRow& row) {
  if (services_.isDemo()) {
    showToast(this, QStringLiteral("This is the demo: nothing was renewed."), TlIcon::info);
    return;
  }
  const std::string accountId = row.account.id;
  const QString network = signInsText(signInsNetworkOf(row));
  auto renew = hooks_.renew;
  if (!renew) {
    auto core = services_.core();
    renew = [core](const std::string& id) { return buildPublisher(core)->renewSignIn(id); };
  }
  runBusy(accountId, [this, renew, accountId, network](std::function<void()> finished) {
    QPointer<SignInsScreen> self(this);
    runInBackground(
        &SignInProviders::of(services_), [renew, accountId] { return renew(accountId); },
        [self, finished, network](SignInRenewalOutcome outcome) {
          finished();
          if (!self) return;
          const SignInToast words = renewWords(outcome, network);
          showToast(self, words.text, words.icon);
        },
        [self, finished, network](std::exception_ptr error) {
          finished();
          if (!self) return;
          // The renewal's own words, then the cleaned reason for whoever needs it.
          showToast(self,
                    QStringLiteral("Could not renew %1. Nothing changed. (%2)")
                        .arg(network, failureReason(error)),
                    TlIcon::error);
        });
  });
}

void SignInsScreen::reconnect(const SignInRow& row) {
  const ConnectedAccount account = row.account;
  if (hooks_.reconnect) {
    runBusy(account.id, [this, account](std::function<void()> finished) {
      hooks_.reconnect(this, account, [finished](bool) { finished(); });
    });
    return;
  }
  // The reconnecting set shows the spinner; the reconnect may go on after the page is left.
  try {
    reconnectAccount(this, services_, account, hooks_.go);
  } catch (...) {
    showToast(
        this,
        QStringLiteral("Could not reconnect %1: %2")
            .arg(reconnectNetworkName(services_, account), failureReason(std::current_exception())),
        TlIcon::error);
  }
}

}  // namespace tolvara
