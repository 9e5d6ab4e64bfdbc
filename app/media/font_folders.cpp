#include "media/font_folders.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace tolvara {

std::vector<std::filesystem::path> installedFontDirectories() {
  std::vector<std::filesystem::path> folders;
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfig(), FcConfigDestroy);
  if (!config) return folders;
  std::unique_ptr<FcStrList, decltype(&FcStrListDone)> list(FcConfigGetFontDirs(config.get()),
                                                            FcStrListDone);
  if (!list) return folders;
  while (FcChar8* folder = FcStrListNext(list.get()))
    folders.emplace_back(reinterpret_cast<const char*>(folder));
  return folders;
}

}  // namespace tolvara
