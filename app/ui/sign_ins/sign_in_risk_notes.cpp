#include "ui/sign_ins/sign_in_risk_notes.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/sign_in_state.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "widgets/buttons.h"
#include "widgets/plain_text.h"

namespace tolvara {

namespace {

QLabel* riskIconLabel(const SignInRisk& risk, QWidget* parent) {
  const TlColors& tl = currentTheme().tl;
  auto* icon = new QLabel(parent);
  icon->setFixedSize(16, 16);
  icon->setPixmap(
      iconPixmap(signInRiskIcon(risk), 16, signInRiskBlocks(risk) ? tl.warning : tl.info));
  return icon;
}

QLabel* riskSentence(const SignInRisk& risk, const QFont& font, QWidget* parent) {
  auto* text = new QLabel(QString::fromStdString(risk.message), parent);
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setFont(font);
  text->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                          .arg(hexColor(currentTheme().tl.textMuted)));
  return text;
}

}  // namespace

bool signInRiskBlocks(const SignInRisk& risk) {
  return risk.kind != SignInRiskKind::heldEndsFirst;
}

TlIcon signInRiskIcon(const SignInRisk& risk) {
  return signInRiskBlocks(risk) ? TlIcon::warning : TlIcon::info;
}

std::vector<SignInRisk> blockingSignInRisks(const std::vector<SignInRisk>& risks) {
  std::vector<SignInRisk> blocking;
  for (const auto& risk : risks)
    if (signInRiskBlocks(risk)) blocking.push_back(risk);
  return blocking;
}

QString signInRisksTitle(const std::vector<SignInRisk>& blocking) {
  if (blocking.size() == 1)
    return QString::fromStdString(blocking.front().network) + QStringLiteral(" may miss this post");
  return QStringLiteral("%1 networks may miss this post").arg(blocking.size());
}

QString composerSignInWarningText(const std::vector<SignInRisk>& risks) {
  if (risks.empty()) return {};
  if (risks.size() == 1) return QString::fromStdString(risks.front().message);
  return QStringLiteral("%1 networks have a sign-in problem with this post. Click to see them.")
      .arg(risks.size());
}

bool confirmSignInRisks(QWidget* parent, const std::vector<SignInRisk>& risks) {
  const std::vector<SignInRisk> blocking = blockingSignInRisks(risks);
  if (blocking.empty()) return true;
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("sign-in-risks-dialog"));
  const QString title = signInRisksTitle(blocking);
  dialog.setWindowTitle(title);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  auto* heading = new QLabel(title, &dialog);
  heading->setObjectName(QStringLiteral("sign-in-risks-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  heading->setFont(currentTheme().text.titleLarge.font());
  setTextTone(heading, TextTone::text);
  column->addWidget(heading);
  auto* scroll = new QScrollArea(&dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  auto* body = new QWidget(scroll);
  auto* sentences = new QVBoxLayout(body);
  sentences->setContentsMargins(0, 0, 0, 0);
  sentences->setSpacing(8);
  for (const auto& risk : blocking) {
    auto* line = new QLabel(QString::fromStdString(risk.message), body);
    line->setObjectName(QStringLiteral("sign-in-risks-sentence"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    setTextTone(line, TextTone::muted);
    sentences->addWidget(line);
  }
  sentences->addStretch(1);
  scroll->setWidget(body);
  scroll->setMinimumWidth(360);
  scroll->setMaximumHeight(320);
  column->addWidget(scroll, 1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* back = new QPushButton(QStringLiteral("Go back"), &dialog);
  back->setObjectName(QStringLiteral("sign-in-risks-back"));
  back->setProperty("tlRole", QStringLiteral("text"));
  auto* anyway = new QPushButton(QStringLiteral("Schedule anyway"), &dialog);
  anyway->setObjectName(QStringLiteral("sign-in-risks-schedule"));
  anyway->setProperty("tlRole", QStringLiteral("primary"));
  row->addWidget(back);
  row->addWidget(anyway);
  column->addLayout(row);
  QObject::connect(back, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(anyway, &QPushButton::clicked, &dialog, &QDialog::accept);
  return dialog.exec() == QDialog::Accepted;
}

SignInRiskNotes::SignInRiskNotes(const std::vector<SignInRisk>& risks, bool compact, Navigate go,
                                 QWidget* parent)
    : QFrame(parent), compact_(compact), go_(std::move(go)), rows_(new QVBoxLayout) {
  setObjectName(QStringLiteral("sign-in-risks"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 8, 8);
  column->setSpacing(4);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(4);
  column->addLayout(rows_);
  auto* open = makeTextButton(QStringLiteral("Open sign-ins"), std::nullopt, this);
  open->setObjectName(QStringLiteral("sign-in-risks-open"));
  connect(open, &QPushButton::clicked, this, [this] {
    if (go_) go_(signInsLocation());
  });
  column->addWidget(open, 0, Qt::AlignRight);
  followThemeChanges(this, [this] { rebuild(); });
  setRisks(risks);
}

void SignInRiskNotes::setRisks(const std::vector<SignInRisk>& risks) {
  risks_ = risks;
  rebuild();
}

void SignInRiskNotes::rebuild() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    if (item->layout()) delete item->layout();
    delete item;
  }
  const TlColors& tl = currentTheme().tl;
  const bool blocks = !blockingSignInRisks(risks_).empty();
  setStyleSheet(QStringLiteral("QFrame#sign-in-risks { background: %1; border-radius: %2px; }")
                    .arg(hexColor(blocks ? tl.warningSoft : tl.infoSoft))
                    .arg(Radii::circular(10)));
  const QFont font =
      (compact_ ? currentTheme().text.bodySmall : currentTheme().text.bodyMedium).font();
  for (const auto& risk : risks_) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("sign-in-risk-row"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(riskIconLabel(risk, line), 0, Qt::AlignTop);
    row->addWidget(riskSentence(risk, font, line), 1);
    rows_->addWidget(line);
  }
  setVisible(!risks_.empty());
}

ComposerSignInWarning::ComposerSignInWarning(Navigate go, QWidget* parent)
    : QFrame(parent),
      go_(std::move(go)),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      chevron_(new QLabel(this)) {
  setObjectName(QStringLiteral("composer-sign-in-warning"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleDescription(QStringLiteral("Opens the sign-ins page"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(8);
  icon_->setFixedSize(16, 16);
  text_->setTextFormat(Qt::PlainText);
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  chevron_->setFixedSize(18, 18);
  row->addWidget(icon_);
  row->addWidget(text_, 1);
  row->addWidget(chevron_);
  setTextTone(text_, TextTone::text);
  // Its own inks follow the theme: a switch between light and dark asks for no risks again.
  followThemeChanges(this, [this] { ink(); });
  hide();
}

void ComposerSignInWarning::ink() {
  const TlColors& tl = currentTheme().tl;
  icon_->setPixmap(
      iconPixmap(blocks_ ? TlIcon::warning : TlIcon::info, 16, blocks_ ? tl.warning : tl.info));
  chevron_->setPixmap(iconPixmap(TlIcon::forward, 18, tl.textMuted));
}

void ComposerSignInWarning::watch(ComposerSignInRisksNotifier* risks) {
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = risks;
  if (!risks) return setRisks({});
  connect(risks, &ComposerSignInRisksNotifier::changed, this, [this] {
    if (watched_) setRisks(watched_->risks());
  });
  setRisks(risks->risks());
}

void ComposerSignInWarning::setRisks(const std::vector<SignInRisk>& risks) {
  full_ = composerSignInWarningText(risks);
  setAccessibleName(full_);
  if (!risks.empty()) {
    blocks_ = !blockingSignInRisks(risks).empty();
    ink();
  }
  elide();
  setVisible(!risks.empty());
}

QString ComposerSignInWarning::text() const {
  return full_;
}

void ComposerSignInWarning::elide() {
  const int width = std::max(0, text_->width());
  text_->setText(text_->fontMetrics().elidedText(full_, Qt::ElideRight, width));
  setPlainToolTip(text_, full_);
}

void ComposerSignInWarning::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  elide();
}

void ComposerSignInWarning::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (go_) go_(signInsLocation());
}

void ComposerSignInWarning::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    if (go_) go_(signInsLocation());
    return;
  }
  QFrame::keyPressEvent(event);
}

}  // namespace tolvara
