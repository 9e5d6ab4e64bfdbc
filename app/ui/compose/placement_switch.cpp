#include "ui/compose/placement_switch.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/preview_parts.h"
#include "widgets/layout_clearing.h"
#include "widgets/plain_text.h"
#include "widgets/setting_rows.h"

namespace tolvara {

namespace {

std::string placementValue(PostPlacement placement) {
  switch (placement) {
    case PostPlacement::feed:
      return "feed";
    case PostPlacement::story:
      return "story";
    case PostPlacement::feedAndStory:
      break;
  }
  return "feedAndStory";
}

}  // namespace

PlacementSwitch::PlacementSwitch(const QString& accountId, const QString& networkName,
                                 PostPlacement placement, std::function<void(PostPlacement)> choose,
                                 QWidget* parent)
    : QWidget(parent),
      accountId_(accountId),
      networkName_(networkName),
      placement_(placement),
      choose_(std::move(choose)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
  summary_ = plainLabel(new QLabel(this));
  summary_->setObjectName(QStringLiteral("placement-summary-") + accountId_);
  column_->addWidget(summary_);
  build();
}

QString PlacementSwitch::summaryOf(PostPlacement placement) {
  switch (placement) {
    case PostPlacement::feed:
      return QStringLiteral("A regular post with your caption.");
    case PostPlacement::story:
      return QStringLiteral("A story only: 9:16, without a caption.");
    case PostPlacement::feedAndStory:
      break;
  }
  return QStringLiteral("The post with your caption, and the same photos or videos as a story.");
}

void PlacementSwitch::setPlacement(PostPlacement placement) {
  if (placement == placement_) return;
  placement_ = placement;
  build();
}

void PlacementSwitch::build() {
  retireWidget(segments_);
  const QString key = QStringLiteral("placement-") + accountId_;
  segments_ = makeSegments(
      key,
      {{"feed", QStringLiteral("Post")},
       {"story", QStringLiteral("Story")},
       {"feedAndStory", QStringLiteral("Post + Story")}},
      placementValue(placement_),
      [this](const std::string& value) {
        if (!choose_) return;
        choose_(value == "feed"    ? PostPlacement::feed
                : value == "story" ? PostPlacement::story
                                   : PostPlacement::feedAndStory);
      },
      this);
  const QString tips[] = {
      QStringLiteral("A regular ") + networkName_ + QStringLiteral(" post with your caption."),
      QStringLiteral("A story: each photo or video becomes a frame, words only become a 9:16 text "
                     "card. A story has no caption field: with Caption on photo, your caption is "
                     "written on its photo."),
      QStringLiteral("The post with your caption, and the same photos or videos as a story (9:16) "
                     "on the same account. A story has no caption field: with Caption on photo, "
                     "the story's photo gets your caption written on it too (Settings > "
                     "Posting).")};
  const std::string values[] = {"feed", "story", "feedAndStory"};
  for (int i = 0; i < 3; ++i) {
    if (auto* b = segments_->findChild<QPushButton*>(key + QLatin1Char('-') +
                                                     QString::fromStdString(values[i]))) {
      setPlainToolTip(b, tips[i]);
      b->setMinimumHeight(32);
      QFont f = b->font();
      f.setWeight(values[i] == placementValue(placement_) ? QFont::Bold : QFont::Medium);
      b->setFont(f);
    }
  }
  column_->insertWidget(0, segments_);
  summary_->setText(summaryOf(placement_));
  setThemedStyleSheet(summary_, [=](const TlColors& tl) {
    return QStringLiteral("color: %1; font-size: 12px;").arg(hexColor(tl.textMuted));
  });
}

}  // namespace tolvara
