// A post's sound in the form each network accepts: a tagged MP3/M4A copy or a video of the sound
// over a still. Targets remember their list from before, so opening the post gives it back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/audio_tags.h"
#include "model/post.h"
#include "platform/app_log.h"
#include "state/app_settings.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"
#include "util/logger.h"

namespace tolvara {

struct AttachAudioOptions {
  // False: nothing new is made (the host counts as unable); what earlier runs made is reused
  // where its key still matches.
  bool render = true;
  Logger log = appLogger("renditions");
};

// Makes or reuses the standard copies and sound videos the post's networks need and points the
// targets at them. `superseded` holds the files of earlier copies no target uses any more.
[[nodiscard]] RenditionResult attachAudioRenditions(const RenditionServices& services,
                                                    const Post& post, const AppSettings& settings,
                                                    const AttachAudioOptions& options = {});

struct WithoutAudioOptions {
  // True: the entries stay in the media, so the next attach can reuse them.
  bool keepFiles = false;
};

// Every target's lists as they were before sound renditions, and the two option keys gone.
// Without `keepFiles` the entries leave the media and their files are listed in `superseded`;
// nothing is deleted here. The composer's load keeps those files (its next save reuses them)
// and so ignores the list.
[[nodiscard]] RenditionResult withoutAudioRenditions(const Post& post,
                                                     const WithoutAudioOptions& options = {});

// The hash of the tags' JSON that a tagged copy records under "tags".
[[nodiscard]] std::string audioTagsStamp(const AudioTags& tags);

// What the tag writer gets: the copy's bytes, its MIME type, the tags as JSON and the cover.
struct EmbedAudioTagsJob {
  std::string bytes;
  std::string mimeType;
  Json tags;
  std::optional<std::string> cover;
};

// The copy's bytes with the tags (and cover) written in; nothing for a type that takes no tags
// ("audio/mpeg" and "audio/mp4" do) or when writing fails.
[[nodiscard]] std::optional<std::string> embedAudioTagsJob(const EmbedAudioTagsJob& job);

// The first line of the text that is not blank, as the words under a sound's title: nothing
// when there is none or it repeats the title; a line longer than 160 UTF-16 units is cut at the
// last character boundary within 159 units and ends with "…".
[[nodiscard]] std::optional<std::string> audioCardFirstWords(const std::string& text,
                                                             const std::string& title);

}  // namespace tolvara
