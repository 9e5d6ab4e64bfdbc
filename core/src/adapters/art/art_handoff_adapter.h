// Shared by the art sites that take no posts from programs: it chooses the pictures, readies the
// words to paste, sends the user to the upload form and walks them through it. Each site adds
// only its constants, its steps and its checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adapters/handoff_only/handoff_only_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/artwork_details.h"

namespace tolvara {

// One line of a site's upload form; `byExtension` when the browser extension does it itself.
struct ArtUploadStep {
  std::string text;
  bool byExtension = false;

  bool operator==(const ArtUploadStep&) const = default;
};

class ArtHandoffAdapter : public HandoffOnlyAdapter {
 public:
  [[nodiscard]] std::optional<HandoffPlan> buildHandoff(
      const PostVariant& variant, const ConnectedAccount& account) const override;
  [[nodiscard]] std::vector<ValidationIssue> validate(
      const PostVariant& variant, const ConnectedAccount& account) const override;

  [[nodiscard]] virtual std::string uploadUrlFor(const PostVariant& variant) const = 0;
  [[nodiscard]] virtual std::vector<ArtUploadStep> uploadSteps(
      const PostVariant& variant) const = 0;
  [[nodiscard]] virtual std::vector<ValidationIssue> siteIssues(
      const PostVariant& variant) const = 0;
  [[nodiscard]] virtual bool hasUploadPage() const = 0;
  [[nodiscard]] virtual bool sharesToApp() const = 0;
  [[nodiscard]] virtual std::optional<std::string> androidPackage() const;
  [[nodiscard]] virtual std::string tagSeparator() const;
  // Tags the site's artwork rules add before the post's own.
  [[nodiscard]] virtual std::vector<std::string> artworkTags(const ArtworkDetails& details) const;
  [[nodiscard]] virtual std::vector<HandoffSnippet> extraSnippets(const PostVariant& variant) const;

  [[nodiscard]] std::string mediaNote() const;
  // The artwork tags, then the post's non-empty tags, cut to the descriptor's tag limit.
  [[nodiscard]] std::vector<std::string> tagsFor(const PostVariant& variant) const;

  [[nodiscard]] ArtUploadStep filesStep(const PostVariant& variant,
                                        const std::string& target) const;
  [[nodiscard]] std::optional<ArtUploadStep> titleStep(
      const PostVariant& variant, const std::string& field = "the title field") const;
  [[nodiscard]] std::optional<ArtUploadStep> descriptionStep(
      const PostVariant& variant, const std::string& field = "the description field") const;
  [[nodiscard]] std::optional<ArtUploadStep> tagsStep(
      const PostVariant& variant, const std::string& field = "the tags field") const;
};

// The shared start of an art hand-off site's descriptor: hand-off only, category art, artwork
// required.
[[nodiscard]] PlatformDescriptor artHandoffDescriptor(const std::string& id,
                                                      const std::string& displayName,
                                                      const std::string& homepage);

// "**<name> works by hand-off.** ..." with the site's paragraph and the artwork-only ending;
// `only` is the start of the last sentence ("<name> only receives" unless the site says more).
[[nodiscard]] std::string artHandoffIntro(const std::string& name, const std::string& paragraph,
                                          const std::string& only = "");

// Bytes as mebibytes with one decimal: "262.1 MB".
[[nodiscard]] std::string megabytes(std::int64_t bytes);

}  // namespace tolvara
