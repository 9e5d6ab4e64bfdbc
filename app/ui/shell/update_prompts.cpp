#include "ui/shell/update_prompts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>

#include "platform/update_check.h"
#include "state/providers.h"
#include "state/update_checks.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

QString releaseTitle(const LatestRelease& release) {
  return QStringLiteral("TOLVARA ") + QString::fromStdString(release.version);
}

// One line of text cut with an ellipsis at whatever width the strip gives it.
class ElidedLine : public QLabel {
 public:
  explicit ElidedLine(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  void setFullText(const QString& text) {
    full_ = text.simplified();
    setPlainToolTip(this, full_);
    cut();
  }
  const QString& fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    cut();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) cut();
  }

 private:
  void cut() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
  QString full_;
};

}  // namespace

bool openDownloadPage(const WebPageOpener& open) {
  const QString page = downloadPageAddress();
  return open ? open(page) : openWebAddress(page);
}

// ---- First-start question ----------------------------------------------------------------------

UpdateCheckQuestion::UpdateCheckQuestion(QWidget* context)
    : PromptSheet(context, QStringLiteral("update-check-question"), 480) {
  const TlColors& tl = currentTheme().tl;
  setWindowTitle(QStringLiteral("Check for updates?"));
  column()->addWidget(makeIconLabel(TlIcon::download, 32, tl.accent, this), 0, Qt::AlignLeft);
  column()->addSpacing(12);
  addTitle(QStringLiteral("Check for updates?"), QStringLiteral("update-check-question-title"));
  column()->addSpacing(8);
  // Scrollable so a short window still reaches the buttons.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("update-check-question-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* text = new QLabel(
      QStringLiteral(
          "TOLVARA can look for a newer version once a day, at a random time while it runs.") +
          QStringLiteral("\n\n") + updateCheckExplanation() + QStringLiteral("\n\n") +
          QStringLiteral("You can change this any time in Settings > Updates."),
      scroll);
  text->setObjectName(QStringLiteral("update-check-question-text"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFont(currentTheme().text.bodyMedium.font());
  setTextTone(text, TextTone::text);
  scroll->setWidget(text);
  scroll->setMinimumHeight(std::min(text->heightForWidth(432), 320));
  column()->addWidget(scroll, 1);
  column()->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* no = makeTextButton(QStringLiteral("Don't check"), std::nullopt, this);
  no->setObjectName(QStringLiteral("update-check-no"));
  auto* yes = makeFilledButton(QStringLiteral("Check once a day"), std::nullopt, this);
  yes->setObjectName(QStringLiteral("update-check-yes"));
  yes->setDefault(true);
  row->addWidget(no);
  row->addWidget(yes);
  column()->addLayout(row);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
}

void askAboutUpdateChecks(QWidget* context, FirstStartEnvPtr env, std::function<void()> done) {
  auto called = std::make_shared<bool>(false);
  auto finish = [called, done = std::move(done)] {
    if (*called) return;
    *called = true;
    if (done) done();
  };
  if (!env || !env->updateChecksApply || !env->updateChecksApply()) return finish();
  if (env->demo && env->demo()) return finish();
  const AppSettings settings = env->settings ? env->settings() : AppSettings{};
  if (settings.updateCheck != UpdateCheckMode::ask) return finish();
  QPointer<QWidget> guard(context);
  if (!guard) return finish();
  auto* question = new UpdateCheckQuestion(guard);
  question->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(question, &QDialog::finished, question, [env, finish](int result) {
    // Closing the question without choosing counts as no: it is asked only once.
    const UpdateCheckMode mode =
        result == QDialog::Accepted ? UpdateCheckMode::automatic : UpdateCheckMode::off;
    if (env->setUpdateCheckMode) {
      env->setUpdateCheckMode(mode);
    } else if (env->updateSettings) {
      env->updateSettings([mode](const AppSettings& current) {
        AppSettings next = current;
        next.updateCheck = mode;
        return next;
      });
    }
    finish();
  });
  question->open();
}

// ---- Notes -------------------------------------------------------------------------------------

UpdateNotesDialog::UpdateNotesDialog(QWidget* context, const LatestRelease& release,
                                     WebPageOpener open)
    : PromptSheet(context, QStringLiteral("update-notes"), 520) {
  const Theme& theme = currentTheme();
  const QString title = releaseTitle(release);
  setWindowTitle(title);
  addTitle(title, QStringLiteral("update-notes-title"))->setTextFormat(Qt::PlainText);
  column()->addSpacing(12);
  auto* notes = new QPlainTextEdit(this);
  notes->setObjectName(QStringLiteral("update-notes-text"));
  notes->setAccessibleName(QStringLiteral("Release notes"));
  notes->setReadOnly(true);
  notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  notes->setPlainText(QString::fromStdString(release.notes));
  notes->setFont(theme.text.bodyMedium.font());
  notes->setFrameShape(QFrame::NoFrame);
  setThemedStyleSheet(notes, [=](const TlColors& tl) {
    return QStringLiteral("QPlainTextEdit { color: %1; background: transparent; }")
        .arg(hexColor(tl.text));
  });
  notes->setMinimumHeight(160);
  column()->addWidget(notes, 1);
  column()->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* close = makeTextButton(QStringLiteral("Close"), std::nullopt, this);
  close->setObjectName(QStringLiteral("update-notes-close"));
  auto* download = makeFilledButton(QStringLiteral("Download"), TlIcon::download, this);
  download->setObjectName(QStringLiteral("update-notes-download"));
  row->addWidget(close);
  row->addWidget(download);
  column()->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(download, &QPushButton::clicked, this, [this, open = std::move(open)] {
    accept();
    openDownloadPage(open);
  });
}

// ---- Banner ------------------------------------------------------------------------------------

UpdateBanner::UpdateBanner(UpdateCheckNotifier* updates, SettingsNotifier* settings,
                           WebPageOpener open, QWidget* parent)
    : QFrame(parent),
      updates_(updates),
      settings_(settings),
      open_(std::move(open)),
      icon_(new QLabel(this)),
      title_(new QLabel(this)),
      notes_(new ElidedLine(this)),
      notesButton_(makeTextButton(QStringLiteral("Notes"), std::nullopt, this)),
      download_(makeFilledButton(QStringLiteral("Download"), TlIcon::download, this)),
      close_(new QToolButton(this)) {
  setObjectName(QStringLiteral("update-banner"));
  setProperty("tlRole", QStringLiteral("banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  row->setSpacing(12);
  icon_->setFixedSize(18, 18);
  row->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_->setObjectName(QStringLiteral("update-banner-title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  notes_->setObjectName(QStringLiteral("update-banner-notes"));
  texts->addWidget(title_);
  texts->addWidget(notes_);
  row->addLayout(texts, 1);
  notesButton_->setObjectName(QStringLiteral("update-banner-notes-button"));
  download_->setObjectName(QStringLiteral("update-banner-download"));
  close_->setObjectName(QStringLiteral("update-banner-close"));
  close_->setAutoRaise(true);
  close_->setCursor(Qt::PointingHandCursor);
  close_->setFocusPolicy(Qt::StrongFocus);
  close_->setAccessibleName(QStringLiteral("Hide for this version"));
  row->addWidget(notesButton_, 0, Qt::AlignVCenter);
  row->addWidget(download_, 0, Qt::AlignVCenter);
  row->addWidget(close_, 0, Qt::AlignVCenter);

  connect(download_, &QPushButton::clicked, this, [this] { openDownloadPage(open_); });
  connect(notesButton_, &QPushButton::clicked, this, [this] {
    const auto release = updates_ ? updates_->state().available() : std::nullopt;
    if (!release) return;
    auto* dialog = new UpdateNotesDialog(this, *release, open_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
  });
  connect(close_, &QToolButton::clicked, this, [this] {
    if (updates_) updates_->dismiss();
  });
  if (updates_) connect(updates_, &UpdateCheckNotifier::changed, this, &UpdateBanner::refresh);
  // A version hidden for good is kept in the settings.
  if (settings_) connect(settings_, &SettingsNotifier::changed, this, &UpdateBanner::refresh);
  followThemeChanges(this, [this] { restyle(); });
  refresh();
}

void UpdateBanner::refresh() {
  const auto release = updates_ ? updates_->state().available() : std::nullopt;
  const bool shows = release && updates_->applies() && settings_ &&
                     updates_->state().showsBanner(settings_->state());
  if (!shows) {
    hide();
    return;
  }
  critical_ = release->critical;
  const QString version = QString::fromStdString(release->version);
  title_->setText(critical_
                      ? QStringLiteral("Important update: TOLVARA ") + version +
                            QStringLiteral(" fixes a serious problem")
                      : QStringLiteral("TOLVARA ") + version + QStringLiteral(" is available"));
  const QString notes = QString::fromStdString(release->notes).trimmed();
  static_cast<ElidedLine*>(notes_)->setFullText(notes);
  notes_->setVisible(!notes.isEmpty());
  notesButton_->setVisible(!notes.isEmpty());
  const QString tip = critical_ ? QStringLiteral("Hide until the next start")
                                : QStringLiteral("Hide for this version");
  close_->setToolTip(tip);
  close_->setAccessibleName(tip);
  restyle();
  show();
}

void UpdateBanner::restyle() {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  // A critical release stands out: the warning colours and a heavier line under it.
  setProperty("tlTone", critical_ ? QStringLiteral("warning") : QStringLiteral("info"));
  setThemedStyleSheet(this, [=, this](const TlColors& tl) {
    return QStringLiteral("QFrame#update-banner { border-bottom: %1px solid %2; }")
        .arg(critical_ ? 2 : 1)
        .arg(hexColor(critical_ ? tl.warning : tl.divider));
  });
  icon_->setPixmap(iconPixmap(critical_ ? TlIcon::warning : TlIcon::download, 18,
                              critical_ ? tl.warning : tl.info));
  QFont bold = theme.text.bodyMedium.font();
  bold.setWeight(QFont::Bold);
  title_->setFont(bold);
  setTextTone(title_, TextTone::text);
  notes_->setFont(theme.text.bodySmall.font());
  setTextTone(notes_, TextTone::muted);
  close_->setIcon(iconOf(TlIcon::close, 16, tl.textMuted));
}

}  // namespace tolvara
