// The thumbnail of one media item on the post screens, built in one place so the shared media
// thumbnail can take over here alone.
#pragma once

#include <QSize>
#include <QWidget>

#include "model/media_attachment.h"

namespace tolvara {

class AppServices;

// A tile of the given size showing what kind of medium the item is.
QWidget* makePostMediaThumb(AppServices& services, const MediaAttachment& item, QSize size,
                            QWidget* parent);

}  // namespace tolvara
