// Frames of the GIFs the composer shows (whether a GIF moves decides how a network that takes
// no GIF gets it). Each file is read once, in the background: previews ask while they rebuild
// and are told to rebuild when the answer arrives.
#pragma once

#include <QObject>

#include <map>
#include <optional>
#include <string>

namespace tolvara {

// Frames in the GIF file; 0 when it cannot be read.
[[nodiscard]] int readGifFrameCount(const std::string& path);

class GifFrameCounts : public QObject {
  Q_OBJECT

 public:
  explicit GifFrameCounts(QObject* parent = nullptr);

  // None until the file has been read; the first ask starts the read.
  [[nodiscard]] std::optional<int> frames(const std::string& path);

 Q_SIGNALS:
  void changed();

 private:
  std::map<std::string, std::optional<int>> known_;
};

}  // namespace tolvara
