// What a media preparation step answers: the post as it should be stored, and the files of the
// renditions it no longer uses. Those are deleted only once the new post is stored, so a stored
// post never points at a deleted file, even when the step's caller fails before storing.
#pragma once

#include <filesystem>
#include <vector>

#include "model/post.h"

namespace tolvara {

struct RenditionResult {
  Post post;
  std::vector<std::filesystem::path> superseded;
};

}  // namespace tolvara
