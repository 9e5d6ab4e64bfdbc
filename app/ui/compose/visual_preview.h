// Photo and video networks previewed as a picture frame in the network's shape: the first photo
// with its caption written on it or in a band above, a text card in its place, or what the
// network still needs; with the pills that switch the caption and fitting choices under it.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "publish/target_preview.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class TextCardPreview;

// Width / height of the frame the network shows a post in.
[[nodiscard]] double visualNetworkAspect(std::string_view platformId,
                                         const std::vector<MediaAttachment>& media, bool art);
// The frame inside `available` pixels: portrait frames 0.62 of it, between 160 and 300.
[[nodiscard]] QSizeF visualFrameSize(double available, double aspect);
// The line in an empty frame.
[[nodiscard]] QString visualMissingMediaLine(const PlatformDescriptor& descriptor);

// The visual family's body of a preview card.
class VisualPreviewBody : public QWidget {
  Q_OBJECT
 public:
  VisualPreviewBody(AppServices& services, QWidget* parent = nullptr);
  // `words` are the caption's words for this target.
  void setPreview(const TargetPreview& preview, const QString& words);
  [[nodiscard]] double frameAspect() const { return aspect_; }
  [[nodiscard]] QWidget* frame() const { return frame_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void placeFrame();
  AppServices& services_;
  TargetPreview preview_;
  QString words_;
  std::string shape_;
  double aspect_ = 1.0;
  QVBoxLayout* column_;
  QWidget* frameRow_ = nullptr;
  QWidget* frame_ = nullptr;
  QWidget* content_ = nullptr;
  TextCardPreview* card_ = nullptr;
  class CaptionLayer* caption_ = nullptr;
  class CaptionBlockFrame* block_ = nullptr;
  QLabel* captionText_ = nullptr;
  QString captionWords_;  // what the caption was made from
};

}  // namespace tolvara
