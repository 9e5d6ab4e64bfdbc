// A small article using every block kind and span mark, its media and their uploaded assets,
// shared by the renderer tests.
#pragma once

#include <string>
#include <vector>

#include "article/article_assets.h"
#include "article/article_render_report.h"
#include "model/article_document.h"
#include "model/media_attachment.h"

namespace tolvara::testing {

inline MediaAttachment medium(const char* id, const char* mimeType) {
  return MediaAttachment{
      .id = id, .path = std::string("/media/") + id, .mimeType = mimeType, .sizeBytes = 1000};
}

inline std::vector<MediaAttachment> fixtureMedia() {
  MediaAttachment photo = medium("p1", "image/jpeg");
  photo.fileName = "sea.jpg";
  photo.width = 800;
  photo.height = 600;
  photo.altText = "The sea";
  MediaAttachment sound = medium("a1", "audio/mpeg");
  sound.audioTags = AudioTags{.title = "Song", .artist = "Ann"};
  return {photo, medium("g1", "image/png"), medium("g2", "image/gif"), medium("v1", "video/mp4"),
          sound};
}

// Uploaded as a network would: addresses and integer ids.
inline ArticleAssets fixtureAssets() {
  std::vector<ArticleAsset> assets;
  std::int64_t id = 11;
  for (const auto& media : fixtureMedia()) {
    assets.push_back({.media = media,
                      .url = "https://cdn.example/" + media.id,
                      .remoteId = ArticleRemoteId{id++}});
  }
  return ArticleAssets(std::move(assets));
}

inline ArticleSpan span(std::string text, std::set<ArticleMark> marks = {},
                        std::optional<std::string> link = std::nullopt) {
  return ArticleSpan{.text = std::move(text), .marks = std::move(marks), .link = std::move(link)};
}

inline ArticleDocument everyKindArticle() {
  using M = ArticleMark;
  ArticleDocument doc;
  doc.blocks = {
      ArticleHeading{.id = "h", .spans = {span("Title")}, .level = 2},
      ArticleParagraph{.id = "p",
                       .spans = {span("Hi "), span("bold", {M::bold}), span(" "),
                                 span("it", {M::italic}), span(" "), span("x", {M::code}),
                                 span(" "), span("docs", {}, "https://d.example/?a=1&b=2")}},
      ArticleQuote{.id = "q", .spans = {span("Nothing is lost")}, .citation = " Ann "},
      ArticleList{.id = "l", .items = {{span("one")}, {span("two")}}, .ordered = true, .start = 3},
      ArticleCode{.id = "c", .code = "a < b", .language = "js"},
      ArticleDivider{.id = "d"},
      ArticleImage{.id = "i", .media = {.mediaId = "p1", .caption = "Waves", .credit = "Bo"}},
      ArticleGallery{.id = "g", .items = {{.mediaId = "g1"}, {.mediaId = "g2"}}, .caption = "Pair"},
      ArticleVideo{.id = "v", .media = {.mediaId = "v1"}},
      ArticleAudio{.id = "a", .media = {.mediaId = "a1"}},
      ArticleEmbed{.id = "e", .url = "https://example.org/e"},
      ArticleBlock::fromJson(Json::parse(R"({"id":"u","type":"table"})")),
  };
  return doc;
}

// The codes of a render's issues, in order.
inline std::vector<std::string> codes(const ArticleRenderReport& report) {
  std::vector<std::string> out;
  for (const auto& issue : report.issues()) out.push_back(issue.code);
  return out;
}

}  // namespace tolvara::testing
