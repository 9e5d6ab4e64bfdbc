// The main writing surface: content warning, title, the text with its highlighting, chips for
// the link and hashtags, the media tray, and the toolbar with the length budget.
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/compose/composer_sheet_hooks.h"
#include "ui/compose/media_tray.h"

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace tolvara {

class AppServices;
class BudgetIndicator;
class PostTextEdit;
class ToolButton;
class TlCard;
class TrackDetailsRow;
struct ComposerState;

// The link as the chip shows it: host without "www." and at most 24 characters of the path.
QString prettyLink(const QString& link);
// What the link dialog accepts: empty removes the link; none refuses the entry.
std::optional<QString> normalizedLinkEntry(const QString& entry);
// Adds the tags typed in `field` (split at blanks and commas, leading "#" removed, no case-blind
// repeats) to `tags`.
QStringList committedTags(const QStringList& tags, const QString& field);
bool mediaPerPart(const ComposerState& state, const struct AppSettings& settings);

// The poll chip's label: the kind, the number of answers and, when no chosen network takes
// polls, a note saying so.
QString pollChipLabel(const PostPoll& poll, bool anyPollNetwork);
// "Poll or quiz", or "Poll or quiz for " and the networks that take polls.
QString pollToolTip(const QStringList& pollNetworks);

// The summary under the editor text of which paragraphs go with which photos and videos.
struct ParagraphMediaRowView {
  bool shown = false;
  QString text;
  bool strong = false;            // normal text colour, else the faint one
  std::optional<QString> button;  // none in a thread
  bool buttonEnabled = false;
};
ParagraphMediaRowView paragraphMediaRowView(bool canLink, std::size_t linked, bool thread);

class EditorCard : public QFrame {
  Q_OBJECT
 public:
  EditorCard(AppServices& services, MediaFilePicker picker, ComposerSheetHooks sheets = {},
             QWidget* parent = nullptr);
  PostTextEdit* textEdit() const { return text_; }
  BudgetIndicator* budget() const { return budget_; }
  // Dropped files: documents are imported as a thread (the first one only), the rest attached.
  void dropFiles(const QStringList& files);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Files dragged over the card or one of its fields: shows "Drop to attach".
  bool acceptFileDrag(QDropEvent* event);
  void composerChanged();
  void previewsChanged();
  void copyFromComposer();
  void rebuildChips();
  void editLink();
  void editTags();
  void showVisibilityMenu();
  void clearPost();
  void editPoll();
  void openEmojiPanel();
  void refreshParagraphRow();
  void applyColours();

  AppServices& services_;
  MediaFilePicker picker_;
  ComposerSheetHooks sheets_;
  QStringList pollNetworks_;
  std::optional<PollRules> pollRules_;
  QWidget* lastField_ = nullptr;
  std::int64_t revision_ = -1;
  bool titleShown_ = false;
  bool warningShown_ = false;
  bool dragging_ = false;
  bool chipsBuilt_ = false;
  QString chipSignature_;
  bool anyTitle_ = false;
  bool needsTitle_ = false;
  bool anyWarning_ = false;
  std::function<bool()> undoValid_;
  QWidget* warningStrip_;
  QLabel* warningIcon_;
  QWidget* divider_;
  QLineEdit* warning_;
  QWidget* titleBox_;
  QLineEdit* title_;
  PostTextEdit* text_;
  ToolButton* clear_;
  QWidget* chips_;
  QHBoxLayout* chipRow_;
  MediaTray* tray_;
  ToolButton* addMedia_;
  ToolButton* emoji_;
  ToolButton* document_;
  ToolButton* poll_;
  QWidget* paragraphRow_;
  QLabel* paragraphIcon_;
  QLabel* paragraphText_;
  QPushButton* paragraphButton_;
  TrackDetailsRow* trackRow_;
  ToolButton* link_;
  ToolButton* tags_;
  ToolButton* warningToggle_;
  ToolButton* titleToggle_;
  ToolButton* textCard_;
  ToolButton* visibility_;
  BudgetIndicator* budget_;
  QWidget* dropOverlay_;
};

}  // namespace tolvara
