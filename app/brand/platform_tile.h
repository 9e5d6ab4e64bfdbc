// Widgets that show a network: its tile, or only its glyph.
#pragma once

#include <QWidget>
#include <optional>

namespace tolvara {

class PlatformTile : public QWidget {
  Q_OBJECT
 public:
  PlatformTile(QString platformId, int size, QWidget* parent = nullptr);
  void setRadius(std::optional<double> radius);
  void setCircular(bool circular);
  void setMuted(bool muted);
  QString platformId() const { return platformId_; }
  bool muted() const { return muted_; }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString platformId_;
  int size_;
  std::optional<double> radius_;
  bool circular_ = false;
  bool muted_ = false;
};

class PlatformGlyph : public QWidget {
  Q_OBJECT
 public:
  PlatformGlyph(QString platformId, int size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString platformId_;
  int size_;
};

}  // namespace tolvara
