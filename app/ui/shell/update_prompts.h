// What the window says about newer releases: the banner above every page when one is out, its
// notes, and the first-start question whether TOLVARA may look for them. TOLVARA never installs
// anything itself; "Download" opens the download page in the browser.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "ui/sheets/prompt_sheet.h"
#include "ui/shell/first_start_prompts.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace tolvara {

class SettingsNotifier;
class UpdateCheckNotifier;
struct LatestRelease;

// Opens the download page through `open` (the browser by default); false when it did not open.
using WebPageOpener = std::function<bool(const QString& address)>;
bool openDownloadPage(const WebPageOpener& open = {});

// The question of the first start: "Check once a day" accepts, "Don't check" rejects.
class UpdateCheckQuestion : public PromptSheet {
  Q_OBJECT
 public:
  explicit UpdateCheckQuestion(QWidget* context);
};

// Asked once, while the stored mode is "ask" and checks apply: a yes stores "automatic", anything
// else "off". `done` is called once, also when nothing was asked.
void askAboutUpdateChecks(QWidget* context, FirstStartEnvPtr env, std::function<void()> done);

// The notes of a release, with "Close" and "Download".
class UpdateNotesDialog : public PromptSheet {
  Q_OBJECT
 public:
  UpdateNotesDialog(QWidget* context, const LatestRelease& release, WebPageOpener open);
};

// The strip above every page while a newer release is known and not hidden; it takes no room
// otherwise, in the demo, and where TOLVARA does not look for updates itself.
class UpdateBanner : public QFrame {
  Q_OBJECT
 public:
  UpdateBanner(UpdateCheckNotifier* updates, SettingsNotifier* settings, WebPageOpener open = {},
               QWidget* parent = nullptr);
  void refresh();

 private:
  void restyle();
  QPointer<UpdateCheckNotifier> updates_;
  QPointer<SettingsNotifier> settings_;
  WebPageOpener open_;
  bool critical_ = false;
  QLabel* icon_;
  QLabel* title_;
  QLabel* notes_;
  QPushButton* notesButton_;
  QPushButton* download_;
  QToolButton* close_;
};

}  // namespace tolvara
