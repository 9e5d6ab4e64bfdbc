// The thumbnail of one media item on the post screens, at a fixed square size.
#pragma once

#include <QSize>
#include <QWidget>

#include "model/media_attachment.h"

namespace tolvara {

class AppServices;

QWidget* makePostMediaThumb(AppServices& services, const MediaAttachment& item, QSize size,
                            QWidget* parent);

}  // namespace tolvara
