// The composer's row that picks how an attached sound file goes out: the original lossless file
// or one standard compressed copy, with a sentence on what each network then receives.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "model/post.h"

class QLabel;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// The sentence under the choice; `outputFormats` is empty until the host has answered.
[[nodiscard]] QString audioQualityExplanation(AudioQuality effective, const MediaAttachment& sound,
                                              const std::vector<std::string>& outputFormats);

class AudioQualityOption : public QWidget {
  Q_OBJECT
 public:
  explicit AudioQualityOption(AppServices& services, QWidget* parent = nullptr);

 private:
  void refresh();
  AppServices& services_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  std::string shownKey_;
};

}  // namespace tolvara
