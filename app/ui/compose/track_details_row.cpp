#include "ui/compose/track_details_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "media_hosts/audio_text_template.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "util/whitespace.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {
constexpr int kLineWidth = 360;
}  // namespace

TrackDetailsRow::TrackDetailsRow(
    AppServices& services, std::function<void(QWidget* parent, const std::string& mediaId)> edit,
    QWidget* parent)
    : QWidget(parent), services_(services), editDetails_(std::move(edit)) {
  setObjectName(QStringLiteral("track-details-row"));
  const Theme& theme = currentTheme();
  auto* flow = new FlowLayout(this, 8, 4);
  flow->setContentsMargins(20, 0, 20, 8);

  auto* summary = new QWidget(this);
  auto* summaryLine = new QHBoxLayout(summary);
  summaryLine->setContentsMargins(0, 0, 0, 0);
  summaryLine->setSpacing(4);
  icon_ = new QLabel(summary);
  icon_->setFixedSize(18, 18);
  summaryLine->addWidget(icon_);
  line_ = makeTextLabel(QString(), theme.text.bodyMedium, theme.tl.text, summary);
  line_->setObjectName(QStringLiteral("track-details-line"));
  line_->setWordWrap(false);
  summaryLine->addWidget(line_);
  edited_ =
      makeTextLabel(QStringLiteral("· edited"), theme.text.bodySmall, theme.tl.textFaint, summary);
  edited_->setObjectName(QStringLiteral("track-details-edited"));
  summaryLine->addWidget(edited_);
  flow->addWidget(summary);

  details_ = makeTextButton(QString(), TlIcon::compose, this);
  details_->setObjectName(QStringLiteral("track-details-button"));
  connect(details_, &QPushButton::clicked, this, [this] {
    if (editDetails_ && !mediaId_.empty()) editDetails_(window(), mediaId_);
  });
  flow->addWidget(details_);
  // The summary stands as tall as the buttons so the line sits level with their labels.
  summary->setMinimumHeight(details_->sizeHint().height());

  useAsText_ = makeTextButton(QStringLiteral("Use track details as the text"), std::nullopt, this);
  useAsText_->setObjectName(QStringLiteral("track-use-as-text"));
  connect(useAsText_, &QPushButton::clicked, this, [this] {
    try {
      services_.composer()->notifier()->useTrackDetailsAsText(
          services_.settingsNotifier()->state().audioTextTemplate, mediaId_);
    } catch (...) {
      showToast(this, QStringLiteral("Could not use the track details as the text: ") +
                          failureReason(std::current_exception()));
    }
  });
  flow->addWidget(useAsText_);

  followThemeChanges(this, [this] { applyColours(); });
  refresh();
}

void TrackDetailsRow::refresh() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto sound = state.audio();
  const auto tags = state.effectiveAudioTags();
  if (!sound || !tags) {
    mediaId_.clear();
    setVisible(false);
    return;
  }
  mediaId_ = sound->id;
  const auto line = tags->artistAndTitle();
  hasLine_ = line.has_value();
  const QString text =
      hasLine_ ? QString::fromStdString(*line) : QStringLiteral("No track details");
  line_->setText(line_->fontMetrics().elidedText(text, Qt::ElideRight, kLineWidth));
  line_->setToolTip(line_->text() == text ? QString() : text);
  edited_->setVisible(state.audioDetails.count(mediaId_) > 0);
  details_->setText(hasLine_ ? QStringLiteral("Track details")
                             : QStringLiteral("Add track details"));
  details_->setVisible(static_cast<bool>(editDetails_));
  useAsText_->setVisible(
      isBlank(state.text) &&
      !renderAudioText(services_.settingsNotifier()->state().audioTextTemplate, *tags).empty());
  applyColours();
  setVisible(true);
}

void TrackDetailsRow::applyColours() {
  const TlColors& tl = currentTheme().tl;
  icon_->setPixmap(iconPixmap(TlIcon::music, 18, tl.textMuted));
  setTextLabelColour(line_, hasLine_ ? tl.text : tl.textMuted);
  setTextLabelColour(edited_, tl.textFaint);
}

}  // namespace tolvara
