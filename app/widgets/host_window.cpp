#include "widgets/host_window.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

namespace tolvara {

QWidget* hostParentOf(const QWidget* widget) {
  if (!widget) return nullptr;
  if (QWidget* parent = widget->parentWidget()) return parent;
  if (const QGraphicsProxyWidget* proxy = widget->graphicsProxyWidget()) {
    if (QGraphicsScene* scene = proxy->scene(); scene && !scene->views().isEmpty())
      return scene->views().front();
  }
  return nullptr;
}

QWidget* hostWindowOf(const QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  while (window->graphicsProxyWidget()) {
    QWidget* host = hostParentOf(window);
    if (!host) break;
    window = host->window();
  }
  return window;
}

}  // namespace tolvara
