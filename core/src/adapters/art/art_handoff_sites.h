// The eleven art sites without an upload interface TOLVARA can use: Artfol, ArtStation, Behance,
// Cara, 500px, Fur Affinity, Itaku, Ko-fi, Newgrounds, pixiv and Weasyl. Each is a guided
// upload: its descriptor, its upload address, its form steps and its rule checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/art/art_handoff_adapter.h"

namespace tolvara {

class ArtfolAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
};

class ArtStationAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  [[nodiscard]] std::vector<std::string> artworkTags(const ArtworkDetails& details) const override;
};

class BehanceAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  // Behance takes pictures of up to 32 megapixels.
  [[nodiscard]] PhotoFit photoFit(const ConnectedAccount& account) const override;
};

class CaraAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  [[nodiscard]] std::optional<std::string> androidPackage() const override;
};

class FiveHundredPxAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
};

class FurAffinityAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
};

class ItakuAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  // The content warning, which Itaku has its own field for.
  [[nodiscard]] std::vector<HandoffSnippet> extraSnippets(
      const PostVariant& variant) const override;
};

class KofiAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
};

class NewgroundsAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
};

class PixivAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  [[nodiscard]] std::optional<std::string> androidPackage() const override;
};

class WeasylAdapter : public ArtHandoffAdapter {
 public:
  [[nodiscard]] PlatformDescriptor makeDescriptor() const override;
  [[nodiscard]] std::optional<std::string> connectIntro() const override;
  [[nodiscard]] std::string uploadUrlFor(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ArtUploadStep> uploadSteps(const PostVariant& variant) const override;
  [[nodiscard]] std::vector<ValidationIssue> siteIssues(const PostVariant& variant) const override;
  [[nodiscard]] bool hasUploadPage() const override;
  [[nodiscard]] bool sharesToApp() const override;
  // Weasyl separates tags with blanks.
  [[nodiscard]] std::string tagSeparator() const override;
};

}  // namespace tolvara
