#include <gtest/gtest.h>

#include <regex>

#include "adapters/art/art_multipart_body.h"
#include "adapters/art/artwork_checks.h"
#include "adapters/art/artwork_handoff.h"
#include "adapters/art/artwork_text.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

PlatformDescriptor site(int images, int videos) {
  PlatformDescriptor d;
  d.id = "site";
  d.displayName = "Site";
  d.text.title = true;
  d.media.maxImages = images;
  d.media.maxVideos = videos;
  d.media.mediaRequired = true;
  d.media.imageTypes = {"image/png"};
  d.media.videoTypes = {"video/mp4"};
  return d;
}

MediaAttachment file(const std::string& id, const std::string& mime) {
  MediaAttachment m;
  m.id = id;
  m.path = "/media/" + id;
  m.mimeType = mime;
  m.sizeBytes = 10;
  return m;
}

std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

TEST(ArtMultipartBody, LaysOutFieldsAndFilesByteForByte) {
  art::MultipartBody body;
  const std::string boundary = body.boundary();
  EXPECT_TRUE(std::regex_match(boundary, std::regex("tolvara-[0-9a-z]{12}"))) << boundary;
  EXPECT_NE(art::MultipartBody().boundary(), boundary);
  EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + boundary);
  body.field("title", "Hi");
  EXPECT_EQ(body.bytes(), "--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHi\r\n--" +
                              boundary + "--\r\n");

  // Names and file names are quoted; values and content types go out as they are.
  art::MultipartBody quoted;
  quoted.field("a\"b\nc", "v\"1\r\n");
  quoted.file("f", std::string("\x00\x01", 2), "x\".png", "image/png");
  const std::string b = quoted.boundary();
  EXPECT_EQ(quoted.bytes(),
            "--" + b +
                "\r\nContent-Disposition: form-data; name=\"a%22b c\"\r\n\r\nv\"1\r\n\r\n--" + b +
                "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x%22.png\"\r\n"
                "Content-Type: image/png\r\n\r\n" +
                std::string("\x00\x01", 2) + "\r\n--" + b + "--\r\n");
}

TEST(ArtMultipartBody, AFileFromDiskStaysOnDiskUntilSent) {
  testing::TempFolder folder;
  folder.write("art.png", "PNGDATA");
  art::MultipartBody body;
  body.file("file", folder / "art.png", "art.png", "image/png");
  // Changing the file after it was added shows that the body holds a reference, not a copy.
  folder.write("art.png", "pngdata");
  const std::string bytes = body.bytes();
  EXPECT_NE(bytes.find("\r\n\r\npngdata\r\n"), std::string::npos);
  EXPECT_THROW(body.field("late", "x"), std::logic_error);

  art::MultipartBody missing;
  EXPECT_THROW(missing.file("file", folder / "nope.png", "n.png", "image/png"),
               std::filesystem::filesystem_error);
}

TEST(ArtworkText, TitleAndDescription) {
  PostVariant v;
  v.text = "  First line\nmore text";
  EXPECT_EQ(artworkTitle(v), "First line");
  struct Case {
    std::string title;
    std::size_t max;
    std::string expected;
  };
  for (const Case& c :
       {Case{"Seventeen letters", 5, "Seve\u2026"}, Case{"Abc defgh", 5, "Abc\u2026"},
        Case{"Fives", 5, "Fives"}, Case{"\U0001F3A8\U0001F3A8\U0001F3A8", 4, "\U0001F3A8\u2026"}}) {
    v.title = c.title;
    EXPECT_EQ(artworkTitle(v, c.max), c.expected) << c.title;
  }
  v.title = "   ";
  v.text = "";
  EXPECT_EQ(artworkTitle(v, 5), "");

  PostVariant thread;
  thread.text = "A";
  thread.threadParts = {"A", "B "};
  EXPECT_EQ(artworkDescription(thread), "A\n\nB");
  thread.threadParts = {" only "};
  thread.text = " only ";
  EXPECT_EQ(artworkDescription(thread), "only");
}

TEST(ArtworkChecks, ArtworkAndAFileTheSiteTakes) {
  PostVariant v;
  v.text = "x";
  auto issues = artworkIssues(v, site(1, 0));
  EXPECT_EQ(codes(issues), (std::vector<std::string>{"art.not_artwork", "art.media_required"}));
  EXPECT_EQ(issues[0].message,
            "Site only receives artwork. Turn on Artwork for this post, or leave Site out.");
  EXPECT_EQ(issues[0].field, "account");
  EXPECT_EQ(issues[1].message, "Site needs at least one image.");

  v.artwork = ArtworkDetails{};
  v.media = {file("v", "video/mp4")};
  issues = artworkIssues(v, site(1, 0));
  ASSERT_EQ(codes(issues), (std::vector<std::string>{"art.media_required"}));
  EXPECT_EQ(issues[0].message, "Site needs at least one image.");
  EXPECT_TRUE(artworkIssues(v, site(1, 1)).empty());

  // A text card made from the text is no artwork; a rendition of a picked file is.
  MediaAttachment card = file("card", "image/png");
  card.generated = true;
  v.media = {card};
  issues = artworkIssues(v, site(1, 1));
  ASSERT_EQ(codes(issues), (std::vector<std::string>{"art.media_required"}));
  EXPECT_EQ(issues[0].message, "Site needs at least one image or video.");
  card.derivedFrom = "picked";
  v.media = {card};
  EXPECT_TRUE(artworkIssues(v, site(1, 1)).empty());

  // The general "media.required" gives way to the art wording.
  v.media.clear();
  const auto all = codes(validateArtwork(v, site(1, 0), PlatformTier::byokApi));
  EXPECT_EQ(std::count(all.begin(), all.end(), "media.required"), 0);
  EXPECT_EQ(all.back(), "art.media_required");
}

TEST(ArtworkChecks, RejectionJoinsErrorsOnly) {
  EXPECT_FALSE(artworkRejection({ValidationIssue::warning("w", "careful")}).has_value());
  const auto error =
      artworkRejection({ValidationIssue::error("a", "First"), ValidationIssue::info("i", "note"),
                        ValidationIssue::error("b", "Second")});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, PublishErrorKind::validation);
  EXPECT_FALSE(error->retryable);
  EXPECT_EQ(error->message, "First; Second");
}

TEST(ArtworkHandoff, PlansStepsSnippetsAndMethod) {
  PostVariant v;
  v.title = "Quiet harbour";
  v.text = "Ink on paper";
  v.tags = {"ink", "harbour", "sea"};
  v.media = {file("a", "image/png"), file("b", "image/png")};
  HandoffPlan plan = artworkHandoff(
      v, "Press **Submit**.", "Site", "site", {"Extra one."}, "https://site.test/up",
      ArtworkHandoffOptions{.maxTags = 2, .hasApp = true, .androidPackage = "com.site"});
  EXPECT_EQ(plan.steps,
            "1. Site's upload page opens (sign in if asked).\n"
            "2. Add your 2 files: click **Save media to Downloads** here, then pick them in Site's "
            "file picker (or drag them in).\n"
            "3. Copy the **Title** into the title field.\n"
            "4. Paste the description (it is on the clipboard).\n"
            "5. Copy the **Tags** into the tags field.\n"
            "6. Extra one.\n"
            "7. Press **Submit**.");
  EXPECT_EQ(plan.method, HandoffMethod::shareSheet);
  EXPECT_EQ(plan.note,
            "Upload the images on Site's website: TOLVARA prepares the title, description and "
            "tags.");
  ASSERT_EQ(plan.snippets.size(), 2u);
  EXPECT_EQ(plan.snippets[1].text, "ink, harbour");
  EXPECT_EQ(plan.clipboardText, "Ink on paper");
  EXPECT_EQ(plan.appPackage, "com.site");
  EXPECT_FALSE(plan.desktopUri.has_value());

  // Nothing to upload: the user is told to add an image; no note, manual method.
  PostVariant empty;
  empty.text = "";
  plan = artworkHandoff(empty, "", "Site", "site", {}, "https://site.test/up",
                        ArtworkHandoffOptions{.hasApp = true, .browserExtensionFills = true});
  EXPECT_EQ(plan.steps,
            "1. Site's upload page opens (sign in if asked).\n"
            "2. Site needs an image: add one in TOLVARA first, or pick it on Site.\n"
            "3. Publish on Site.");
  EXPECT_EQ(plan.method, HandoffMethod::manual);
  EXPECT_FALSE(plan.note.has_value());
  EXPECT_FALSE(plan.clipboardText.has_value());
  EXPECT_EQ(plan.desktopUri, "https://site.test/up");
  EXPECT_EQ(plan.desktopSteps,
            "1. Site's upload page opens in your browser and the TOLVARA extension fills in the "
            "images, title, description and tags.\n2. Check everything, then publish on Site.");

  // One video, no app.
  PostVariant video;
  video.media = {file("v", "video/mp4")};
  plan = artworkHandoff(video, "", "Site", "site", {}, "u");
  EXPECT_NE(plan.steps.find("Add your video: click **Save media to Downloads** here, then pick it "
                            "in Site's file picker (or drag it in)."),
            std::string::npos);
  EXPECT_EQ(plan.note,
            "Site has no app to share to, so you upload the files on its website; "
            "TOLVARA prepares the title, description and tags.");
}

}  // namespace
}  // namespace tolvara
