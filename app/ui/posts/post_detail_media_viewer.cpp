#include "ui/posts/post_detail_media_viewer.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QLabel>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/background.h"
#include "theme/icons.h"

namespace tolvara {

namespace {

// Drag to pan, wheel to zoom around the pointer.
class MediaViewerView : public QGraphicsView {
 public:
  explicit MediaViewerView(QWidget* parent) : QGraphicsView(parent) {
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(Qt::black);
    setRenderHint(QPainter::SmoothPixmapTransform);
  }
  void setPicture(const QImage& image) {
    scene()->clear();
    auto* item = scene()->addPixmap(QPixmap::fromImage(image));
    scene()->setSceneRect(item->boundingRect());
    fitInView(item, Qt::KeepAspectRatio);
    fitted_ = transform().m11();
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const double factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
    const double next = transform().m11() * factor;
    if (fitted_ > 0 && (next < fitted_ * 0.999 || next > fitted_ * 8)) return;
    scale(factor, factor);
  }

 private:
  double fitted_ = 0;
};

}  // namespace

double mediaViewerAspect(const MediaAttachment& item) {
  if (!item.width || !item.height || *item.height == 0 || *item.width == 0) return 1.0;
  return static_cast<double>(*item.width) / static_cast<double>(*item.height);
}

QSize mediaViewerSize(const MediaAttachment& item, QSize window) {
  const double aspect = mediaViewerAspect(item);
  double width = window.width() * 0.7;
  double height = width / aspect;
  const double maxHeight = window.height() * 0.9;
  if (height > maxHeight) {
    height = maxHeight;
    width = height * aspect;
  }
  return {std::max(1, qRound(width)), std::max(1, qRound(height))};
}

QDialog* showPostMediaViewer(QWidget* parent, AppServices& services, const MediaAttachment& item) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("post-media-viewer"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->setStyleSheet(QStringLiteral("QDialog#post-media-viewer { background: black; }"));
  const QSize size = mediaViewerSize(item, parent ? parent->window()->size() : QSize(1000, 800));
  dialog->setFixedSize(size);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new MediaViewerView(dialog);
  view->setObjectName(QStringLiteral("post-media-viewer-view"));
  layout->addWidget(view);

  auto* close = new QToolButton(dialog);
  close->setObjectName(QStringLiteral("post-media-viewer-close"));
  close->setToolTip(QStringLiteral("Close"));
  close->setIcon(iconOf(TlIcon::close, 20, Qt::white));
  close->setStyleSheet(
      QStringLiteral("QToolButton { background: rgba(0,0,0,0.4); border: none; "
                     "border-radius: 16px; padding: 6px; }"));
  close->setFixedSize(32, 32);
  close->move(size.width() - 32 - 8, 8);
  QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::accept);

  if (item.altText && !item.altText->empty()) {
    auto* alt = new QLabel(QString::fromStdString(*item.altText), dialog);
    alt->setObjectName(QStringLiteral("post-media-viewer-alt"));
    alt->setTextFormat(Qt::PlainText);
    alt->setWordWrap(true);
    alt->setStyleSheet(
        QStringLiteral("background: rgba(0,0,0,0.54); color: white; padding: 12px;"));
    alt->setFixedWidth(size.width());
    alt->adjustSize();
    alt->move(0, size.height() - alt->height());
  }
  close->raise();

  QPointer<MediaViewerView> target(view);
  auto library = services.media();
  runInBackground(
      view,
      [library, item] {
        const std::string bytes = library->read(item);
        return QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
      },
      [target](QImage image) {
        if (target && !image.isNull()) target->setPicture(image);
      },
      [](std::exception_ptr) {});
  dialog->open();
  return dialog;
}

}  // namespace tolvara
