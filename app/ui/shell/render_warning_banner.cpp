#include "ui/shell/render_warning_banner.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <set>
#include <string>

#include "media/render_warnings.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "util/byte_size_text.h"
#include "widgets/layout_clearing.h"
#include "widgets/plain_text.h"

namespace tolvara {

RenderWarningBanner::RenderWarningBanner(std::function<FontDownloadMode()> downloadMode,
                                         FontDownloader downloader, QWidget* parent)
    : QFrame(parent),
      downloadMode_(std::move(downloadMode)),
      downloader_(std::move(downloader)),
      icon_(new QLabel(this)),
      text_(plainLabel(new QLabel(this))),
      actions_(new QHBoxLayout) {
  setObjectName(QStringLiteral("render-warning-banner"));
  setProperty("tlRole", QStringLiteral("banner"));
  setProperty("tlTone", QStringLiteral("warning"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(12);
  icon_->setFixedSize(16, 16);
  text_->setObjectName(QStringLiteral("render-warning-text"));
  text_->setProperty("tlRole", QStringLiteral("banner-text"));
  text_->setWordWrap(true);
  actions_->setSpacing(4);
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addWidget(text_, 1);
  row->addLayout(actions_);
  followThemeChanges(this, [this] { refreshIcon(); });
  refreshIcon();
  connect(&RenderWarnings::instance(), &RenderWarnings::warned, this,
          &RenderWarningBanner::addWarning);
  connect(&MissingFontOffers::instance(), &MissingFontOffers::offered, this,
          &RenderWarningBanner::addOffer);
  hide();
}

void RenderWarningBanner::refreshIcon() {
  icon_->setPixmap(iconPixmap(TlIcon::warning, 16, currentTheme().tl.warning));
}

void RenderWarningBanner::addWarning(const QString& sentence) {
  if (!warnings_.contains(sentence)) warnings_.append(sentence);
  present();
}

void RenderWarningBanner::addOffer(const MissingFontOffer& offer) {
  offers_.push_back(offer);
  present();
}

bool RenderWarningBanner::downloadable(const MissingFontOffer& offer) const {
  return downloader_ && offer.font.source.has_value() &&
         (!downloadMode_ || downloadMode_() != FontDownloadMode::off);
}

QStringList RenderWarningBanner::lines() const {
  QStringList out = warnings_;
  for (const auto& offer : offers_) {
    const QString family = QString::fromStdString(offer.font.family);
    QString line = QStringLiteral("The font ") + family +
                   QStringLiteral(" is not on this device, so ") + offer.usage +
                   QStringLiteral(" uses the default font.");
    if (!downloadable(offer))
      line += QStringLiteral(" Install or import ") + family + QStringLiteral(" here to use it.");
    out.append(line);
  }
  return out;
}

QString RenderWarningBanner::downloadLabel(const CaptionFontReference& font) {
  QString label = QStringLiteral("Download ") + QString::fromStdString(font.family);
  if (font.source && font.source->bytes)
    label += QStringLiteral(" (") + QString::fromStdString(formatBytes(*font.source->bytes)) +
             QLatin1Char(')');
  return label;
}

void RenderWarningBanner::present() {
  const QStringList shown = lines();
  if (shown.isEmpty()) {
    hide();
    return;
  }
  text_->setText(shown.join(QLatin1Char('\n')));
  clearLayout(actions_);
  std::set<std::string> families;
  for (const auto& offer : offers_) {
    if (!downloadable(offer) || !families.insert(offer.font.family).second) continue;
    auto* button = new QPushButton(downloadLabel(offer.font), this);
    button->setObjectName(QStringLiteral("font-offer-") +
                          QString::fromStdString(offer.font.source->id));
    button->setProperty("tlRole", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    const CaptionFontReference font = offer.font;
    connect(button, &QPushButton::clicked, this, [this, font] { download(font); });
    actions_->addWidget(button);
  }
  auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), this);
  dismiss->setObjectName(QStringLiteral("render-warning-dismiss"));
  dismiss->setProperty("tlRole", QStringLiteral("text"));
  dismiss->setCursor(Qt::PointingHandCursor);
  connect(dismiss, &QPushButton::clicked, this, &RenderWarningBanner::dismiss);
  actions_->addWidget(dismiss);
  show();
}

void RenderWarningBanner::dismiss() {
  warnings_.clear();
  offers_.clear();
  hide();
}

void RenderWarningBanner::download(const CaptionFontReference& font) {
  if (!downloader_) return;
  QPointer<RenderWarningBanner> guard(this);
  const std::string id = font.source ? font.source->id : std::string();
  downloader_(this, font, [guard, id](bool arrived) {
    // A cancelled or failed download leaves the offers as they were.
    if (!guard || !arrived || guard->isHidden()) return;
    std::erase_if(guard->offers_, [&](const MissingFontOffer& offer) {
      return offer.font.source && offer.font.source->id == id;
    });
    guard->present();
  });
}

}  // namespace tolvara
