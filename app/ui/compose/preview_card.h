// One selected account's preview: the network's header with its count and the customise button,
// the placement switch for story-capable accounts, the post as that network's family shows it,
// and what the checks found. Built once per account and updated in place: a keystroke changes
// the words it shows, not the card's layout.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "publish/target_preview.h"
#include "ui/compose/preview_parts.h"
#include "widgets/surfaces.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CharRing;
class PlacementSwitch;
class StatusPill;
class TextCardPreview;
class VisualPreviewBody;

// Whether the target has overrides beyond its placement and its time.
[[nodiscard]] bool previewCustomised(const TargetPreview& preview);

class PreviewCard : public TlCard {
  Q_OBJECT
 public:
  using Customize = std::function<void(const TargetPreview&)>;
  // Adds the account's article section under the body; none outside article mode.
  using ArticleSection = std::function<QWidget*(QWidget* parent, const std::string& accountId)>;

  PreviewCard(AppServices& services, const TargetPreview& preview, const QString& cardWords,
              Customize customize, ArticleSection articleSection = {}, QWidget* parent = nullptr);

  // Nothing is laid out again when neither the preview nor the card's words changed.
  void setPreview(const TargetPreview& preview, const QString& cardWords);
  [[nodiscard]] const TargetPreview& preview() const { return preview_; }
  [[nodiscard]] PreviewFamily family() const { return family_; }
  [[nodiscard]] PlacementSwitch* placementSwitch() const { return placement_; }
  // How many times the body was built; a keystroke must not build it again.
  [[nodiscard]] int bodyBuilds() const { return bodyBuilds_; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A part of a thread as its card shows it.
  struct PartRow {
    QHBoxLayout* row = nullptr;
    PreviewParagraphs* text = nullptr;
    QLabel* counter = nullptr;
    bool last = false;
  };
  void buildBody();
  void updateTexts();
  void buildMicroblog(QVBoxLayout* column);
  // One part of a thread, `i` of `n`: its avatar, the line to the next part, its words.
  PartRow microblogPart(int i, int n);
  // A thread that only gained or lost parts keeps the rows of the parts whose place is the same.
  [[nodiscard]] bool onlyPartsCountChanged(const TargetPreview& shape) const;
  void followPartsCount(int n);
  void dropPart(QHBoxLayout* row);
  void buildForum(QVBoxLayout* column);
  void buildChat(QVBoxLayout* column);
  void buildBlog(QVBoxLayout* column);
  QWidget* mediaOf(const std::vector<MediaAttachment>& media, double maxHeight, QWidget* parent);
  void refreshIssues();
  void refreshHeader();

  // The card's column lives in a child of its own, so that a change inside the card that leaves
  // its size as it was is laid out within the card: the pane is laid out again only when a height
  // it was told of, or a size hint, changed.
  void contentChanged();
  QWidget* content_;
  mutable std::map<int, int> heights_;  // per width the pane asked about
  mutable QSize hint_, minimumHint_;

  AppServices& services_;
  TargetPreview preview_;
  QString cardWords_;
  Customize customize_;
  PreviewFamily family_;
  bool storyCapable_ = false;
  QVBoxLayout* column_;
  CharRing* ring_;
  StatusPill* customised_;
  class ToolButton* tune_ = nullptr;
  PlacementSwitch* placement_ = nullptr;
  QWidget* body_ = nullptr;
  VisualPreviewBody* visual_ = nullptr;
  TargetPreview bodyShape_;
  bool articleMode_ = false;
  std::vector<std::function<void()>> textUpdates_;
  QVBoxLayout* partsColumn_ = nullptr;
  std::vector<PartRow> parts_;
  QWidget* issuesBox_ = nullptr;
  PreviewIssuesList* issues_ = nullptr;
  std::vector<ValidationIssue> shownIssues_;
  QWidget* useMain_;
  int bodyBuilds_ = 0;
};

}  // namespace tolvara
