// The pieces every preview family draws from: the family of a network, the media grid and its
// geometry, the poll block, the link card, the content-warning bar, the issues list and the
// small texts (media counts, reading time, forum community) the previews show.
#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/media_attachment.h"
#include "model/post_poll.h"
#include "model/validation_issue.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tolvara {

enum class PreviewFamily { microblog, visual, forum, chat, blog };

[[nodiscard]] PreviewFamily previewFamilyFor(std::string_view platformId, bool art);

// "2 photos and 1 video"; empty without photos and videos.
[[nodiscard]] QString mediaCountLabel(const std::vector<MediaAttachment>& media);
// Minutes at 220 words a minute, rounded up, between 1 and 999.
[[nodiscard]] int readingMinutes(const QString& body);
// "r/…" on Reddit, "!…" elsewhere, with the prompts for an empty community.
[[nodiscard]] QString communityLabel(std::string_view platformId, const QString& community);

// Where each drawn item of a media grid lies in a grid `width` wide and at most `maxHeight` high
// (at most four items). `firstAspect` is the first item's width / height when known.
[[nodiscard]] std::vector<QRectF> mediaGridCells(int count, double width, double maxHeight,
                                                 std::optional<double> firstAspect);

// Up to four thumbnails laid out by `mediaGridCells`; the fourth says how many more there are.
class MediaGrid : public QWidget {
  Q_OBJECT
 public:
  MediaGrid(std::vector<MediaAttachment> media, double maxHeight, QWidget* parent = nullptr);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] const std::vector<MediaAttachment>& media() const { return media_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<MediaAttachment> media_;
  double maxHeight_;
  std::vector<QWidget*> cells_;
};

// The text as rich text for a read-only label: escaped, with links, tags and mentions in their
// colours and line breaks kept.
[[nodiscard]] QString previewRichText(const QString& text);

// A label in the muted colour at `pixelSize`.
[[nodiscard]] QLabel* previewMutedLabel(const QString& text, double pixelSize,
                                        QWidget* parent = nullptr);
// Post text with its links, tags and mentions coloured; empty text shows the placeholder "Your
// words appear here" when `placeholder`, else nothing (the label hides).
void setPreviewPostText(QLabel* label, const QString& text, bool placeholder);
[[nodiscard]] QLabel* previewPostText(const QString& text, bool placeholder, int maxLines = 0,
                                      QWidget* parent = nullptr);

// What `maxLines` lines can show of `text` (its first lines, and no more characters than the
// widest preview fits on them), with "…" when something was cut; all of it without a limit. A
// label that clips a long article still lays all of it out, on every keystroke.
[[nodiscard]] QString previewTextWithin(const QString& text, int maxLines);

// Post text without a line limit, one label per paragraph: a keystroke lays out again only the
// paragraph it changed, not the whole article.
class PreviewParagraphs : public QWidget {
 public:
  PreviewParagraphs(const QString& text, bool placeholder, QWidget* parent = nullptr);
  void setText(const QString& text, bool placeholder);
  [[nodiscard]] QString text() const { return text_; }

 private:
  QString text_;
  std::vector<QLabel*> labels_;
};

[[nodiscard]] QWidget* contentWarningBar(const QString& warning, QWidget* parent = nullptr);
[[nodiscard]] QWidget* linkCard(const QString& link, QWidget* parent = nullptr);
[[nodiscard]] QWidget* pollBlock(const PostPoll& poll, const std::vector<MediaAttachment>& media,
                                 QWidget* parent = nullptr);
// The first five issues by severity, and how many more there are.
class PreviewIssuesList : public QWidget {
 public:
  explicit PreviewIssuesList(QWidget* parent = nullptr);
  void setIssues(const std::vector<ValidationIssue>& issues);

 private:
  struct Row {
    std::optional<IssueSeverity> severity;
    QHBoxLayout* row = nullptr;
    QLabel* icon = nullptr;
    QLabel* text = nullptr;
  };
  QVBoxLayout* column_;
  std::vector<Row> rows_;
  QLabel* more_;
};

}  // namespace tolvara
