// A step's answer: the post to store and the files it no longer uses. Those are deleted only
// after the post is stored, so a stored post never names a deleted file.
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
