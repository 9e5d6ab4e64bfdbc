#include "brand/platform_tile.h"

#include <QPainter>

#include "brand/platform_brand.h"
#include "theme/theme.h"

namespace tolvara {

PlatformTile::PlatformTile(QString platformId, int size, QWidget* parent)
    : QWidget(parent), platformId_(std::move(platformId)), size_(size) {
  setFixedSize(size, size);
  setAccessibleName(platformId_);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

void PlatformTile::setRadius(std::optional<double> radius) {
  radius_ = radius;
  update();
}
void PlatformTile::setCircular(bool circular) {
  circular_ = circular;
  update();
}
void PlatformTile::setMuted(bool muted) {
  muted_ = muted;
  update();
}

void PlatformTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const Theme& theme = currentTheme();
  PlatformTileOptions options;
  options.radius = radius_;
  options.circular = circular_;
  options.muted = muted_;
  options.dark = theme.tl.isDark;
  options.divider = theme.tl.divider;
  paintPlatformTile(painter, rect(), platformId_, options);
}

PlatformGlyph::PlatformGlyph(QString platformId, int size, QWidget* parent)
    : QWidget(parent), platformId_(std::move(platformId)), size_(size) {
  setFixedSize(size, size);
}

void PlatformGlyph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintPlatformGlyph(painter, rect(), platformId_, size_);
}

}  // namespace tolvara
