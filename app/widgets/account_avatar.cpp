#include "widgets/account_avatar.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLineF>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <vector>

#include "brand/platform_brand.h"
#include "state/background.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/external_links.h"

namespace tolvara {

namespace {

// Account pictures fetched once per address and kept for the session. A picture that fails (no
// answer, not a picture, too large) is not asked for again: the initials face stands in.
class AvatarPictures : public QObject {
 public:
  using Done = std::function<void(const QImage&)>;
  static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
  static constexpr int kPixels = 192;

  static AvatarPictures* instance() {
    static QPointer<AvatarPictures> pictures;
    if (!pictures && qApp) pictures = new AvatarPictures(qApp);
    return pictures;
  }

  // `done` runs on this thread when the picture is known; never for a failure.
  void fetch(const QString& address, QObject* guard, Done done) {
    if (const auto found = pictures_.constFind(address); found != pictures_.constEnd()) {
      done(*found);
      return;
    }
    if (failed_.contains(address)) return;
    auto& waiting = waiting_[address];
    waiting.push_back({QPointer<QObject>(guard), std::move(done)});
    if (waiting.size() > 1) return;  // already on its way
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(15000);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
      if (received > kMaxBytes) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        settle(address, QImage());
        return;
      }
      runInBackground(
          this,
          [bytes = reply->readAll()] {
            QImage image;
            if (bytes.size() > kMaxBytes || !image.loadFromData(bytes)) return QImage();
            const int shorter = std::min(image.width(), image.height());
            if (shorter > kPixels)
              image = image.scaled(image.size() * (static_cast<double>(kPixels) / shorter),
                                   Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return image;
          },
          [this, address](QImage image) { settle(address, image); },
          [this, address](const std::exception_ptr&) { settle(address, QImage()); });
    });
  }

 private:
  explicit AvatarPictures(QObject* parent) : QObject(parent) {}

  void settle(const QString& address, const QImage& image) {
    if (image.isNull()) {
      failed_.insert(address);
    } else {
      pictures_.insert(address, image);
    }
    const auto waiting = waiting_.take(address);
    if (image.isNull()) return;
    for (const auto& [guard, done] : waiting) {
      if (guard) done(image);
    }
  }

  QNetworkAccessManager network_{this};
  QHash<QString, QImage> pictures_;
  QSet<QString> failed_;
  QHash<QString, std::vector<std::pair<QPointer<QObject>, Done>>> waiting_;
};
// The first `n` user-perceived characters.
QString firstGraphemes(const QString& text, int n) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int end = 0;
  for (int i = 0; i < n; ++i) {
    const int next = finder.toNextBoundary();
    if (next < 0) break;
    end = next;
  }
  return text.left(end);
}
}  // namespace

QString accountInitials(const QString& name) {
  static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
  static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
  QString cleaned = name;
  cleaned.remove(parenthesised);
  const QStringList pieces = cleaned.trimmed().split(separators, Qt::SkipEmptyParts);
  if (pieces.isEmpty()) return QStringLiteral("?");
  if (pieces.size() == 1) return firstGraphemes(pieces[0], 2);
  return firstGraphemes(pieces[0], 1) + firstGraphemes(pieces[1], 1);
}

namespace {
constexpr double kBadgeShare = 0.42;
constexpr double kBadgeOutline = 1.6;

// Whether every corner of `box` lies within `radius` of the avatar's centre.
bool insideCircle(const QRectF& box, double centre, double radius) {
  for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
    if (QLineF(QPointF(centre, centre), corner).length() > radius + 1e-6) return false;
  return true;
}
}  // namespace

QRectF avatarBadgeArea(int size) {
  const double b = size * kBadgeShare;
  return QRectF(size - b, size - b, b, b)
      .adjusted(-kBadgeOutline, -kBadgeOutline, kBadgeOutline, kBadgeOutline);
}

AvatarInitialsLayout avatarInitialsLayout(const QString& initials, int size, bool badge) {
  AvatarInitialsLayout layout;
  layout.font = QFont(QStringLiteral("Bricolage"));
  layout.font.setWeight(QFont::ExtraBold);
  // The ink may use the circle less a small rim.
  const double radius = size / 2.0 - std::max(1.0, size * 0.08);
  const double centre = size / 2.0;
  const QRectF badgeArea = avatarBadgeArea(size);
  QRectF placed;
  for (int pixels = std::max(1, qRound(size * 0.38)); pixels >= 1; --pixels) {
    layout.font.setPixelSize(pixels);
    const QRectF ink = QFontMetricsF(layout.font).tightBoundingRect(initials);
    // Centre the letters' ink, not their line box: capitals sit in the middle of the circle.
    placed = QRectF(centre - ink.width() / 2, centre - ink.height() / 2, ink.width(), ink.height());
    if (badge) {
      // Slide up or to the left, whichever is shorter, just far enough to clear the badge.
      const double acrossX = placed.right() - badgeArea.left();
      const double acrossY = placed.bottom() - badgeArea.top();
      if (acrossX > 0 && acrossY > 0) {
        if (acrossY <= acrossX)
          placed.translate(0, -acrossY - 1);
        else
          placed.translate(-acrossX - 1, 0);
      }
    }
    layout.baseline = placed.topLeft() - ink.topLeft();
    if (insideCircle(placed, centre, radius)) break;
  }
  layout.ink = placed;
  return layout;
}

AccountAvatar::AccountAvatar(const ConnectedAccount& account, int size, bool badge, QWidget* parent)
    : QWidget(parent),
      platformId_(QString::fromStdString(account.platformId)),
      initials_(accountInitials(QString::fromStdString(
          !account.displayName.empty() ? account.displayName : account.handle.value_or("")))),
      size_(size),
      badge_(badge) {
  setFixedSize(size, size);
  // Only web addresses are fetched; anything else keeps the initials face.
  const QString address = QString::fromStdString(account.avatarUrl.value_or(""));
  if (isOpenableWebAddress(address)) {
    if (auto* pictures = AvatarPictures::instance()) {
      pictures->fetch(address.trimmed(), this, [this](const QImage& image) {
        picture_ = image;
        update();
      });
    }
  }
}

void AccountAvatar::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  update();
}

void AccountAvatar::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (dimmed_) p.setOpacity(0.45);
  const QColor brand = brandFor(platformId_).color;
  const QRectF circle(0, 0, size_, size_);
  if (!picture_.isNull()) {
    p.save();
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF cover =
        QSizeF(picture_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((size_ - cover.width()) / 2, (size_ - cover.height()) / 2, cover.width(),
                       cover.height()),
                picture_);
    p.restore();
  } else {
    QLinearGradient face(0, 0, size_, size_);
    face.setColorAt(0, mixColors(brand, Qt::white, 0.18));
    face.setColorAt(1, mixColors(brand, Qt::black, 0.12));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(circle);
    const AvatarInitialsLayout initials = avatarInitialsLayout(initials_, size_, badge_);
    p.setFont(initials.font);
    p.setPen(readableOn(brand));
    p.drawText(initials.baseline, initials_);
  }
  if (badge_) {
    const QRectF area = avatarBadgeArea(size_);
    const QRectF box = area.adjusted(kBadgeOutline, kBadgeOutline, -kBadgeOutline, -kBadgeOutline);
    const double br = Radii::circular(box.width() * 0.28);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.surface);
    p.drawRoundedRect(area, br > 0 ? br + kBadgeOutline : 0, br > 0 ? br + kBadgeOutline : 0);
    PlatformTileOptions options;
    paintPlatformTile(p, box, platformId_, options);
  }
}

std::vector<PlatformStackEntry> platformStackEntries(
    const std::vector<PostTarget>& targets, const std::vector<ConnectedAccount>& accounts) {
  std::vector<PlatformStackEntry> out;
  for (const auto& target : targets) {
    const auto account =
        std::find_if(accounts.begin(), accounts.end(),
                     [&](const ConnectedAccount& a) { return a.id == target.accountId; });
    if (account == accounts.end()) continue;
    PlatformStackEntry entry{QString::fromStdString(account->platformId)};
    if (target.status == TargetStatus::failed) entry.ring = Tone::danger;
    if (target.status == TargetStatus::awaitingHandoff) entry.ring = Tone::warning;
    out.push_back(std::move(entry));
  }
  return out;
}

namespace {
std::vector<PlatformStackEntry> plainStackEntries(const QStringList& ids) {
  std::vector<PlatformStackEntry> out;
  for (const auto& id : ids) out.push_back({id});
  return out;
}
}  // namespace

PlatformStack::PlatformStack(QStringList platformIds, int tileSize, int maxCount, QWidget* parent)
    : PlatformStack(plainStackEntries(platformIds), tileSize, maxCount, parent) {}

PlatformStack::PlatformStack(std::vector<PlatformStackEntry> entries, int tileSize, int maxCount,
                             QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), tile_(tileSize), max_(std::max(0, maxCount)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

int PlatformStack::shownTiles() const {
  return std::min<int>(static_cast<int>(entries_.size()), max_);
}

QString PlatformStack::moreLabel() const {
  const int rest = static_cast<int>(entries_.size()) - shownTiles();
  return rest > 0 ? QStringLiteral("+") + QString::number(rest) : QString();
}

QSize PlatformStack::sizeHint() const {
  const int n = shownTiles();
  const int step = qRound(tile_ * 0.7);
  int width = n > 0 ? tile_ + (n - 1) * step : 0;
  if (!moreLabel().isEmpty())
    width += (n > 0 ? 4 : 0) + QFontMetrics(monoFont(11, 600)).horizontalAdvance(moreLabel()) + 12;
  return {width + 4, tile_ + 4};
}

void PlatformStack::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int step = qRound(tile_ * 0.7);
  const double r = Radii::circular(tile_ * 0.28);
  const double outlineR = r > 0 ? r + 2 : 0;
  PlatformTileOptions options;
  for (int i = 0; i < shownTiles(); ++i) {
    const auto& entry = entries_[static_cast<std::size_t>(i)];
    const QRectF box(2 + i * step, 2, tile_, tile_);
    // The outline is a slightly larger shape under the tile, so it also cuts into the tile
    // before it.
    p.setPen(Qt::NoPen);
    p.setBrush(entry.ring ? toneColors(*entry.ring, tl).color : tl.surface);
    p.drawRoundedRect(box.adjusted(-2, -2, 2, 2), outlineR, outlineR);
    paintPlatformTile(p, box, entry.platformId, options);
  }
  const QString more = moreLabel();
  if (!more.isEmpty()) {
    const double x = shownTiles() > 0 ? 2 + (shownTiles() - 1) * step + tile_ + 4 : 2;
    const QRectF pill(x, 2 + tile_ / 2.0 - 10, width() - x - 2, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(tl.surfaceSunken);
    p.drawRoundedRect(pill, std::min(10.0, Radii::circular(999)),
                      std::min(10.0, Radii::circular(999)));
    p.setPen(tl.textMuted);
    p.setFont(monoFont(11, 600));
    p.drawText(pill, Qt::AlignCenter, more);
  }
}

}  // namespace tolvara
