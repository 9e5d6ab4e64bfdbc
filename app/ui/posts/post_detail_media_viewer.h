// A post's picture or video frame large, on black: panned and zoomed, with its alt text.
#pragma once

#include <QSize>

#include "model/media_attachment.h"

class QDialog;
class QWidget;

namespace tolvara {

class AppServices;

// Aspect ratio w/h, falling back to 1 if a dimension is missing or h is zero.
double mediaViewerAspect(const MediaAttachment& item);
// The view's size: 0.7 of the window's width at the item's aspect, fitted inside the window.
QSize mediaViewerSize(const MediaAttachment& item, QSize window);

QDialog* showPostMediaViewer(QWidget* parent, AppServices& services, const MediaAttachment& item);

}  // namespace tolvara
