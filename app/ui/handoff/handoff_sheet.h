// Walks the user through posting manually to a single account: copyable text and snippets,
// images, numbered instructions, buttons to launch the site's composer or save files, and,
// when the extension is paired, letting it fill in and submit the page. Closes via
// "I posted it", "Later" or "Skip".
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "platform/app_lifecycle.h"
#include "platform/browser_bridge.h"
#include "platform/file_export.h"
#include "platform/ui_bridge.h"
#include "ui/handoff/handoff_rules.h"

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class HandoffCallout;
class ToolButton;

// What tests replace; the application sets only where the guide opens.
struct HandoffSheetHooks {
  // Opens a page in the system browser; default: web addresses only (openWebAddress).
  std::function<bool(const QString& address)> openPage{};
  // Where "Save media to Downloads" writes, and the file manager it reveals the files in.
  FileExportOptions exportOptions{};
  std::function<QDateTime()> now{};
  // The extension's side; default the workspace's bridge and whether it fills hand-offs.
  std::shared_ptr<BrowserBridge> bridge{};
  std::optional<bool> extensionFills{};
  // How long the extension has to answer, and to finish a countdown it reported.
  std::chrono::milliseconds replyWait = std::chrono::seconds(120);
  std::chrono::milliseconds countdownWait = std::chrono::seconds(240);
  std::chrono::milliseconds closeDelay = std::chrono::milliseconds(1600);
  // Shows the set-up guide of the browser extension; nothing happens without one.
  std::function<void(QWidget* context)> openGuide{};
};

class HandoffSheet : public QWidget {
  Q_OBJECT
 public:
  HandoffSheet(AppServices& services, ConnectedAccount account, HandoffPlan plan, Post post,
               PostVariant variant, HandoffSheetHooks hooks = {}, QWidget* parent = nullptr);
  ~HandoffSheet() override;
  // As tall as the whole body, so a bottom sheet grows to its content before it scrolls.
  QSize sizeHint() const override;
  // The body scrolls, so the sheet's height never has to follow its width.
  bool hasHeightForWidth() const override { return false; }

  QString networkName() const { return network_; }
  QString text() const { return text_; }
  QStringList steps() const;
  const std::vector<HandoffPasteItem>& pasteItems() const { return pasteItems_; }
  QString notice() const { return notice_; }
  QString extensionStatus() const;
  std::optional<QString> savedFolder() const { return savedFolder_; }
  bool advancesOnReturn() const;

  // The application went to the background or came back (the listener calls these).
  void applicationStateChanged(AppLifecycleState state);
  // Copies the item after the last copied one, skipping any that cannot be copied.
  void advance();

 Q_SIGNALS:
  void finished(tolvara::HandoffChoice choice);
  // The note automatic posting left for the target (kept as its hand-off note on "Later").
  void noteLeft(const QString& note);

 private:
  struct ExtensionState;
  struct StatusLine;
  StatusLine statusLine() const;
  void buildHeader(QVBoxLayout* layout);
  void buildBody(QVBoxLayout* layout);
  void buildFooter(QVBoxLayout* layout);
  void refresh();
  void finish(HandoffChoice choice);

  // ---- Copying
  void copyText(bool quiet);
  bool copySnippet(int index, bool quiet);
  bool copyPhoto(int index, bool quiet);
  bool copyItem(int index, bool quiet);
  void copyNext();
  void markCopied(int itemIndex);
  void noteFirstCopy();
  int itemIndexOf(HandoffPasteKind kind, int index) const;

  // ---- Pages, media and the extension
  void openComposer();
  void openWeb();
  void openPage(const QString& page, bool automatic);
  // What follows an attempt to open the page; a paired browser that failed falls back to the
  // default one.
  void finishOpening(const QString& page, bool automatic, bool opened, bool inBrowser);
  void sendToExtension(const QString& page, bool automatic);
  void saveMedia();
  void startAutomatic();
  void waitForExtension(std::chrono::milliseconds wait);
  void onFillResult(const BrowserFillResult& result);
  void onJobServed(const std::string& jobId);
  void onAutomaticResult(const BrowserFillResult& result);
  void endAutomatic(const QString& message, const std::optional<std::string>& note);
  bool automaticRunning() const;
  QString hostOf(const BrowserFillResult& result) const;
  bool extensionFills() const;

  AppServices& services_;
  ConnectedAccount account_;
  HandoffPlan plan_;
  Post post_;
  PostVariant variant_;
  HandoffSheetHooks hooks_;
  std::shared_ptr<BrowserBridge> bridge_;

  QString network_;
  QString text_;
  std::vector<MediaAttachment> photos_;
  std::vector<HandoffPasteItem> pasteItems_;
  std::map<int, QByteArray> photoBytes_;  // read once in the background, by photo index

  bool textCopied_ = false;
  bool pageOpened_ = false;
  int nextItem_ = 0;
  int lastCopied_ = -1;
  bool copiedAny_ = false;
  bool away_ = false;
  std::set<int> copiedPhotos_;
  std::set<int> copiedSnippets_;
  std::optional<QString> savedFolder_;
  bool saving_ = false;
  QString notice_;
  bool closed_ = false;
  std::unique_ptr<ExtensionState> extension_;

  // Widgets that follow the state.
  ToolButton* copyTextButton_ = nullptr;
  std::vector<ToolButton*> snippetButtons_;
  std::vector<QWidget*> photoButtons_;
  QPushButton* copyNextButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* composerButton_ = nullptr;
  QScrollArea* body_ = nullptr;
  HandoffCallout* noticeCallout_ = nullptr;
  QPushButton* noticeNextButton_ = nullptr;
  HandoffCallout* statusCallout_ = nullptr;
  QPushButton* fillAgainButton_ = nullptr;
  QWidget* extensionHint_ = nullptr;
  AppLifecycleListener* lifecycle_ = nullptr;
};

// Opens the sheet: a dialog at most 560 by 760, as wide as a compact window allows. `done` gets
// the answer once; closing the dialog any other way answers "later".
QDialog* showHandoffSheet(QWidget* parent, AppServices& services, const ConnectedAccount& account,
                          const HandoffPlan& plan, const Post& post, const PostVariant& variant,
                          std::function<void(HandoffAnswer)> done, HandoffSheetHooks hooks = {});

}  // namespace tolvara
