// The editor that links the paragraphs of the post to its photos and videos: one row per
// paragraph, opened one at a time to pick the attachments it is about. It keeps nothing of the
// post: every change goes to the composer and every composer change is shown again.
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "model/media_attachment.h"

class QGraphicsOpacityEffect;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// An attachment to pick for the open paragraph: its thumbnail in a frame that shows whether it
// is linked here, and, when it is linked to another paragraph, that paragraph's number.
class ParagraphPickTile : public QAbstractButton {
 public:
  // `wasSelected`: how the tile looked before this change, so the frame fades to the new look.
  ParagraphPickTile(const MediaAttachment& media, bool selected,
                    std::optional<std::int64_t> otherParagraph, bool wasSelected,
                    QWidget* parent = nullptr);
  bool selected() const { return selected_; }
  std::optional<std::int64_t> otherParagraph() const { return other_; }
  // Opacity of the thumbnail: dimmed while it belongs to another paragraph.
  double thumbOpacity() const;
  QSize sizeHint() const override { return {80, 80}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
  std::optional<std::int64_t> other_;
  double shown_;  // 0 not selected … 1 selected, animated between
  QVariantAnimation fade_;
  QGraphicsOpacityEffect* dim_ = nullptr;
};

class ParagraphMediaEditor : public QWidget {
  Q_OBJECT
 public:
  explicit ParagraphMediaEditor(AppServices& services, QWidget* parent = nullptr);
  std::optional<std::int64_t> openParagraph() const { return open_; }
  // The height the editor wants to show everything without scrolling.
  int contentHeight() const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  void closeRequested();

 private:
  void rebuild();
  void toggleOpen(std::int64_t paragraph);
  QWidget* paragraphRow(std::int64_t index, const std::string& text);

  AppServices& services_;
  std::optional<std::int64_t> open_;
  // The selected look of each (paragraph, attachment) pick tile at the last build.
  std::map<std::pair<std::int64_t, std::string>, bool> shownSelected_;
  QWidget* body_;
  QVBoxLayout* bodyColumn_;
  QWidget* footer_;
  QPushButton* clear_;
};

// Shows the editor as a dialog (at most 640 by 820), or along the bottom of compact windows.
void showParagraphMediaSheet(QWidget* parent, AppServices& services);

}  // namespace tolvara
