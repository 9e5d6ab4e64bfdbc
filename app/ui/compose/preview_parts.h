// The pieces every preview family draws from: the family of a network, the media grid and its
// geometry, the poll block, the link card, the content-warning bar, the issues list and the
// small texts (media counts, reading time, forum community) the previews show.
#pragma once

#include <QRectF>
#include <QWidget>
#include <map>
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

// Post text without a line limit, one label per paragraph: a keystroke sets and lays out again
// only the paragraph it changed, not the whole article, and asks the card around for room only
// when the paragraphs' height changed. The paragraphs stand one under the other, a blank line
// apart.
class PreviewParagraphs : public QWidget {
 public:
  PreviewParagraphs(const QString& text, bool placeholder, QWidget* parent = nullptr);
  void setText(const QString& text, bool placeholder);
  [[nodiscard]] QString text() const { return text_; }
  // How many times a paragraph's words were given to its label since it was made.
  [[nodiscard]] int paragraphsSet() const { return paragraphsSet_; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A paragraph and what its label answered, kept until its words, font, style or width change:
  // an article's hundreds of paragraphs are added up on each question about the whole.
  struct Paragraph {
    QLabel* label = nullptr;
    QString words;  // what the label was given
    bool placeholder = false;
    mutable std::map<int, int> heights;
    mutable std::optional<QSize> hint;
    mutable std::optional<QSize> minimumHint;
    void forget() const {
      heights.clear();
      hint.reset();
      minimumHint.reset();
    }
  };
  // After a label changed: the card is asked for room only if an answer it had changed.
  void paragraphsChanged();
  void place();
  [[nodiscard]] static int heightOf(const Paragraph& paragraph, int width);

  QString text_;
  bool placeholder_ = false;
  std::vector<Paragraph> paragraphs_;
  int spacing_;
  int paragraphsSet_ = 0;
  mutable std::map<int, int> heights_;  // the heights told, by width
  mutable QSize hint_;
  mutable QSize minimumHint_;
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
