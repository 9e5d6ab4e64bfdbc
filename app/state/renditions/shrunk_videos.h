// Smaller copies of videos that are over a network's byte limit, made by the host's engine when
// the user allows it, plus the composer's advice about video limits and the cached host answers
// it relies on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/video_compositor_client.h"
#include "media/video_shrink.h"
#include "model/media_attachment.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"
#include "platform/app_log.h"
#include "state/app_settings.h"
#include "state/renditions/cached_answers.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"
#include "util/cancellation_signal.h"
#include "util/logger.h"

namespace tolvara {

struct ShrinkOptions {
  // Consulted before each new copy is started; a transcode under way finishes.
  std::shared_ptr<const CancellationSignal> cancellation{};
  // (account id, progress line); called on whichever thread the engine reports from.
  std::function<void(const std::string& accountId, const std::string& message)> onProgress{};
  // Only these accounts may start new shrinking; absent: every account.
  std::optional<std::set<std::string>> onlyAccountIds{};
  Logger log = appLogger("shrunk-videos");
};

// Gives each target whose network's byte limit one of its videos exceeds a smaller copy, reusing
// the copies earlier runs made. The files of copies no longer used are answered in `superseded`
// for the caller to delete once the post is stored. Runs on a worker.
[[nodiscard]] RenditionResult attachShrunkVideos(const RenditionServices& services,
                                                 const Post& post, const AppSettings& settings,
                                                 const ShrinkOptions& options = {});

// The post without shrunk copies, its targets pointing at the copies' sources again. No file is
// touched.
[[nodiscard]] Post withoutShrunkVideos(const Post& post);

struct ShrunkVideoFit {
  VideoShrinkPlan plan;
  std::int64_t sizeBytes = 0;
};

// Transcodes `inputPath` to `outputPath` with lower and lower bit rates until the file is not
// empty and fits `limitBytes` (at most four tries). Nothing, and no output file, when it never
// fits or no plan exists; a failing transcode throws and leaves the output to the caller.
[[nodiscard]] std::optional<ShrunkVideoFit> shrinkVideoToFit(
    RenditionVideo& video, const std::string& inputPath, std::int64_t limitBytes,
    const RenditionVideo::Progress& onProgress, const std::string& outputPath,
    const VideoProbe& probe, const Logger& log = appLogger("shrunk-videos"));

// Rewrites a network's refusals of a video's size and length into what shrinking will do, and
// adds a note for each video that will be shrunk. `shrinkingOn` counts only when the device can
// shrink.
[[nodiscard]] std::vector<ValidationIssue> withVideoLimitAdvice(
    const std::vector<ValidationIssue>& issues, const PostVariant& variant,
    const PlatformDescriptor& descriptor, bool canShrink, bool shrinkingOn);

// The attachment with its missing length (and missing picture size) taken from the probe.
[[nodiscard]] MediaAttachment withProbedDuration(const MediaAttachment& attachment,
                                                 const std::optional<VideoProbe>& probe);

// Whether the host can make videos, asked once. Ask from a worker.
class VideoShrinkingSupportedProvider {
 public:
  explicit VideoShrinkingSupportedProvider(std::shared_ptr<RenditionVideo> video);
  [[nodiscard]] bool get();
  void invalidate();

 private:
  std::shared_ptr<RenditionVideo> video_;
  CachedAnswers<int, bool> answer_;
};

// The host's reading of each video file, asked once per path. Ask from a worker.
class VideoProbeProvider {
 public:
  explicit VideoProbeProvider(std::shared_ptr<RenditionVideo> video);
  [[nodiscard]] std::optional<VideoProbe> get(const std::string& path);
  void invalidate(const std::string& path);

 private:
  std::shared_ptr<RenditionVideo> video_;
  CachedAnswers<std::string, std::optional<VideoProbe>> probes_;
};

}  // namespace tolvara
