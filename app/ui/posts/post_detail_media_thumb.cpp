#include "ui/posts/post_detail_media_thumb.h"

#include "widgets/media_thumb.h"

namespace tolvara {

QWidget* makePostMediaThumb(AppServices&, const MediaAttachment& item, QSize size,
                            QWidget* parent) {
  auto* thumb = new MediaThumb(item, size.width(), std::nullopt, parent);
  thumb->setObjectName(QStringLiteral("media-thumb-") + QString::fromStdString(item.id));
  thumb->setFixedSize(size);
  return thumb;
}

}  // namespace tolvara
