// A strip of tiles for the post's attachments (every one, or only a thread part's) that can be
// dragged into a new order, with controls for removing, the thread part, the paragraph, the
// description and track details; and the ways files arrive: picker, drop, pasted picture.
#pragma once

#include <QDialog>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "model/media_attachment.h"
#include "ui/compose/composer_sheet_hooks.h"

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;

namespace tolvara {

class AppServices;

const QStringList& attachableExtensions();
bool isAttachableFile(const QString& path);

// Where picked files come from; tests replace it. Answers none when the user cancelled.
using MediaFilePicker = std::function<std::optional<QStringList>(QWidget* parent)>;
std::optional<QStringList> pickMediaFilesFromPlatform(QWidget* parent);

// Copies the files in on a worker (skipping what is not a picture, video or sound) and attaches
// them to the part once all are in; tells skipped files and failures in toasts. Returns at once
// and never throws.
void attachFiles(QWidget* context, AppServices& services, const QStringList& files,
                 std::int64_t part = 0);
void pickAndAttachMedia(QWidget* context, AppServices& services, const MediaFilePicker& picker,
                        std::int64_t part = 0);
// True when the clipboard held media that was (or began to be) attached.
bool pasteMedia(QWidget* context, AppServices& services);

// Descriptions are kept short enough for every network that takes one.
inline constexpr int kAltTextLimit = 1500;
inline constexpr int kAltTextWarnAbove = 1350;

// The description (alt text) of a photo or video. Typing stops at the limit; nothing is stored
// until Save, which answers the text trimmed.
class AltTextDialog : public QDialog {
 public:
  // `openEmojiPanel` unset: no emoji button.
  AltTextDialog(const MediaAttachment& media, bool compact,
                std::function<void(QWidget* anchor, QWidget* field)> openEmojiPanel,
                QWidget* parent = nullptr);
  QPlainTextEdit* field() const { return field_; }
  QLabel* counter() const { return counter_; }
  QString answer() const;
  bool compact() const { return compact_; }

 private:
  void limitInsertion(int position, int added);
  void refreshCounter();
  bool compact_;
  bool limiting_ = false;
  QPlainTextEdit* field_;
  QLabel* counter_;
};

// Opens the dialog modally: the text as saved (blank when the user cleared it), or none after
// Cancel.
std::optional<QString> showAltTextDialog(
    QWidget* parent, const MediaAttachment& media,
    const std::function<void(QWidget* anchor, QWidget* field)>& openEmojiPanel = {});

class MediaTray : public QWidget {
  Q_OBJECT
 public:
  // `part` none: the whole post.
  MediaTray(AppServices& services, std::optional<std::int64_t> part, MediaFilePicker picker,
            QWidget* parent = nullptr);
  int tileCount() const { return static_cast<int>(tiles_.size()); }
  std::optional<std::int64_t> part() const { return part_; }
  // The editor card shows part 0 under the per-part layout and the whole post otherwise.
  void setPart(std::optional<std::int64_t> part);
  // The emoji panel (in the description dialog), the track details editor and the paragraph
  // link editor; an unset one leaves its control inert (the paragraph editor has a default).
  void setSheets(ComposerSheetHooks sheets) { sheets_ = std::move(sheets); }
  // True while the tray shows attachments (with none it takes no space).
  bool hasMedia() const { return !tiles_.empty(); }

  // Tile dragging, driven by the tiles: the pointer moved to `x` (tray row coordinates) with
  // the tile at `from` held; the release reports the final place.
  void dragTo(int from, int x);
  void dropAt(int from, int x);

 Q_SIGNALS:
  // The tray started or stopped showing attachments.
  void mediaShownChanged(bool shown);

 private:
  void refresh();
  void rebuild();
  QWidget* tileFor(const MediaAttachment& media, int index);
  int slotAt(int x) const;
  void openLater(std::function<void()> open);
  void editAltText(const MediaAttachment& media);
  void showPartMenu(QWidget* chip, const std::string& mediaId);
  AppServices& services_;
  std::optional<std::int64_t> part_;
  MediaFilePicker picker_;
  ComposerSheetHooks sheets_;
  QString signature_;
  bool built_ = false;
  std::vector<QWidget*> tiles_;
  std::vector<int> slots_;  // the tiles' x positions when a drag began
  QHBoxLayout* row_;
};

}  // namespace tolvara
