#include "resolver/media_packing.h"

#include <algorithm>

namespace tolvara {

std::vector<std::vector<MediaAttachment>> packMediaIntoPosts(
    const std::vector<MediaAttachment>& media, const MediaRules& rules, const MediaTest& isVideo) {
  const auto countsAsVideo = [&](const MediaAttachment& m) {
    return isVideo ? isVideo(m) : m.kind() == MediaKind::video;
  };
  const auto isGif = [](const MediaAttachment& m) { return m.kind() == MediaKind::gif; };

  std::vector<std::vector<MediaAttachment>> posts;
  std::vector<MediaAttachment> current;
  int photos = 0;
  int videos = 0;
  bool firstIsVideo = false;
  for (const MediaAttachment& medium : media) {
    const bool video = countsAsVideo(medium);
    const bool room = (video ? videos < rules.maxVideos : photos < rules.maxImages) &&
                      (!rules.maxMedia || static_cast<int>(current.size()) < *rules.maxMedia);
    const bool sameKind = rules.mixedMedia || current.empty() || firstIsVideo == video;
    const bool mustPart =
        rules.gifAlone && (isGif(medium) || std::any_of(current.begin(), current.end(), isGif));
    // An empty post always takes the next medium, so nothing is ever lost.
    if (!current.empty() && (!room || !sameKind || mustPart)) {
      posts.push_back(std::move(current));
      current.clear();
      photos = 0;
      videos = 0;
    }
    if (current.empty()) firstIsVideo = video;
    current.push_back(medium);
    (video ? videos : photos) += 1;
  }
  if (!current.empty()) posts.push_back(std::move(current));
  return posts;
}

}  // namespace tolvara
