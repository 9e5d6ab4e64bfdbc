#include "ui/posts/post_detail_media_thumb.h"

#include <QPainter>

#include "theme/icons.h"
#include "theme/theme.h"

namespace tolvara {

namespace {

// A sunken tile with the medium's icon.
class PostMediaTile : public QWidget {
 public:
  PostMediaTile(MediaKind kind, QSize size, QWidget* parent) : QWidget(parent), kind_(kind) {
    setFixedSize(size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& tl = currentTheme().tl;
    painter.setPen(QPen(tl.border, 1));
    painter.setBrush(tl.surfaceSunken);
    const double radius = Radii::circular(10);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const TlIcon icon = kind_ == MediaKind::video   ? TlIcon::play
                        : kind_ == MediaKind::audio ? TlIcon::music
                                                    : TlIcon::photo;
    const double side = std::min(width(), height()) * 0.34;
    paintIcon(painter, icon, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
              tl.textMuted);
  }

 private:
  MediaKind kind_;
};

}  // namespace

QWidget* makePostMediaThumb(AppServices&, const MediaAttachment& item, QSize size,
                            QWidget* parent) {
  auto* tile = new PostMediaTile(item.kind(), size, parent);
  tile->setObjectName(QStringLiteral("media-thumb-") + QString::fromStdString(item.id));
  return tile;
}

}  // namespace tolvara
