// The form in which a network takes a long-form article; each selects one article renderer.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class ArticleFormat {
  gutenberg,
  ghostHtml,
  portableText,
  devtoMarkdown,
  hashnodeMarkdown,
  writeFreelyMarkdown,
  micropubHtml,
  tumblrNpf,
  handoffHtml,
  xArticle,
};

template <>
struct EnumTraits<ArticleFormat> {
  static constexpr std::array<std::string_view, 10> names{
      "gutenberg",           "ghostHtml",    "portableText", "devtoMarkdown", "hashnodeMarkdown",
      "writeFreelyMarkdown", "micropubHtml", "tumblrNpf",    "handoffHtml",   "xArticle"};
};

}  // namespace tolvara
