#include "media/gif_video.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "media/gif_structure.h"
#include "media/photo_fitter.h"
#include "media/png_encoder.h"

namespace tolvara {

namespace {

constexpr int kFrameRate = 30;
constexpr int kMinLengthMs = 5000;
constexpr int kMaxLengthMs = 60'000;
constexpr int kShortDelayMs = 100;
constexpr double kLongSideMin = 1280;
constexpr double kLongSideMax = 1920;
constexpr double kEstimateBitsPerSecond = 2'564'000;
constexpr int kFramePngLevel = 1;

int evenVideoSide(double side) {
  return std::clamp(2 * static_cast<int>(std::llround(side / 2)), 16, 4096);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

int GifVideoTimeline::frameCount() const {
  int total = 0;
  for (const auto& entry : entries) total += entry.count;
  return total;
}

std::int64_t GifVideoTimeline::durationMs() const {
  return std::llround(static_cast<double>(frameCount()) * 1000 / kFrameRate);
}

std::vector<int> GifVideoTimeline::framesUsed() const {
  std::vector<int> used;
  for (const auto& entry : entries) {
    if (std::find(used.begin(), used.end(), entry.frame) == used.end()) used.push_back(entry.frame);
  }
  return used;
}

std::optional<GifAnimation> readGifAnimation(const QByteArray& bytes) {
  const auto gif = readGifStructure(byteSpanOf(bytes));
  if (!gif || gif->frames.empty() || gif->screenWidth <= 0 || gif->screenHeight <= 0) {
    return std::nullopt;
  }
  GifAnimation animation{gif->screenWidth, gif->screenHeight, {}};
  animation.delaysMs.reserve(gif->frames.size());
  for (const auto& frame : gif->frames) {
    const int stored = frame.delayHundredths;
    animation.delaysMs.push_back(stored > 1 ? stored * 10 : kShortDelayMs);
  }
  return animation;
}

GifVideoTimeline gifVideoTimeline(const std::vector<int>& delaysMs) {
  if (delaysMs.empty()) throw std::invalid_argument("A GIF has at least one picture");
  std::int64_t loopLength = 0;
  for (const int delay : delaysMs) loopLength += std::max(1, delay);
  GifVideoTimeline timeline;
  timeline.loops =
      std::max<int>(1, static_cast<int>(std::ceil(static_cast<double>(kMinLengthMs) / loopLength)));
  std::int64_t elapsed = 0;
  std::int64_t emitted = 0;
  for (int loop = 0; loop < timeline.loops; ++loop) {
    for (std::size_t i = 0; i < delaysMs.size(); ++i) {
      if (elapsed >= kMaxLengthMs) return timeline;
      elapsed = std::min<std::int64_t>(kMaxLengthMs, elapsed + std::max(1, delaysMs[i]));
      const std::int64_t target = std::llround(static_cast<double>(elapsed) * kFrameRate / 1000);
      const std::int64_t count = target - emitted;
      if (count <= 0) continue;
      emitted = target;
      const int frame = static_cast<int>(i);
      if (!timeline.entries.empty() && timeline.entries.back().frame == frame) {
        timeline.entries.back().count += static_cast<int>(count);
      } else {
        timeline.entries.push_back({static_cast<int>(count), frame});
      }
    }
  }
  return timeline;
}

PixelSize gifVideoFrameSize(int width, int height, const PhotoFit& rule, PhotoFitMode mode) {
  const int w = std::max(1, width);
  const int h = std::max(1, height);
  MediaAttachment probe;
  probe.id = "gif";
  probe.mimeType = "image/gif";
  probe.width = w;
  probe.height = h;
  const PixelSize fitted = rule.fittedSize(probe, mode).value_or(PixelSize{w, h});
  const auto fw = static_cast<double>(fitted.width);
  const auto fh = static_cast<double>(fitted.height);
  const double aspect =
      rule.minAspect && rule.minAspect == rule.maxAspect && mode != PhotoFitMode::off
          ? *rule.minAspect
          : fw / fh;
  const double longSide = std::clamp(std::max(fw, fh), kLongSideMin, kLongSideMax);
  const double frameWidth = aspect >= 1 ? longSide : longSide * aspect;
  const double frameHeight = aspect >= 1 ? longSide / aspect : longSide;
  return PixelSize{evenVideoSide(frameWidth), evenVideoSide(frameHeight)};
}

std::int64_t gifVideoSizeEstimate(std::int64_t durationMs) {
  return std::llround(static_cast<double>(durationMs) * kEstimateBitsPerSecond / 8000);
}

bool renderGifFramesJob(const GifFramesJob& job) {
  if (job.frames.size() != job.paths.size() || job.width <= 0 || job.height <= 0) return false;
  if (job.frames.empty()) return true;
  const auto gif = readGifStructure(byteSpanOf(job.bytes));
  if (!gif || gif->frames.empty()) return false;
  const int last = *std::max_element(job.frames.begin(), job.frames.end());
  if (!gifDecodeWithinBudget(*gif, static_cast<std::int64_t>(last) + 1)) return false;

  QBuffer buffer;
  buffer.setData(job.bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer, "gif");
  // Frames are composited in order, so every frame up to the last wanted one is decoded; only
  // the wanted ones are kept, and only until they are written.
  int index = 0;
  std::size_t next = 0;
  while (next < job.frames.size()) {
    const int wanted = job.frames[next];
    if (wanted < index) return false;  // not ascending
    QImage frame;
    if (!reader.read(&frame) || frame.isNull() || frame.width() <= 0 || frame.height() <= 0) {
      return false;
    }
    if (index == wanted) {
      const QImage framed = frameImage(opaqueFrame(frame), job.height, job.mode, job.width);
      const auto png = encodePaethPng(framed.convertToFormat(QImage::Format_RGB32), kFramePngLevel);
      if (!png || !writeFile(job.paths[next], *png)) return false;
      ++next;
    }
    ++index;
  }
  return true;
}

}  // namespace tolvara
