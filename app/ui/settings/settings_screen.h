// One scrolling page for all settings. Wide windows navigate with a side list, narrow ones with
// chips; folded sections are remembered in the settings so the page reopens as it was left.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "state/app_settings.h"
#include "util/clock.h"
#include "widgets/setting_rows.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class QSpacerItem;

namespace tolvara {

class AppServices;
class DesktopIntegration;
class NotificationAccessNotifier;
class PageBody;
struct ColorChoiceRequest;

// What the page reaches outside the workspace; tests replace these.
struct SettingsScreenHooks {
  std::function<void(const QString& location)> go;
  // Launch at login and the tray; none: the desktop of this process.
  DesktopIntegration* desktop = nullptr;
  // The notification access the page shows; none: the process's one.
  NotificationAccessNotifier* notificationAccess = nullptr;
  // Turns notifications on where the desktop asks for them.
  std::function<void(QWidget* context)> turnOnNotifications;
  // Opens a web page; default the browser (web addresses only).
  std::function<bool(const QString& address)> openWebPage;
  // Asks a yes-or-no question; default the confirmation dialog.
  std::function<bool(QWidget* context, const QString& title, const QString& message,
                     const QString& confirm, bool destructive)>
      confirm;
  // Opens a guide sheet by name and asset; default the guide sheet.
  std::function<void(QWidget* context, const QString& name, const QString& asset)> openGuide;
  // Whether this copy came from a package manager that brings its own updates.
  std::function<bool()> installedByPackageManager;
  // Asks for a colour: the picked one, 0 for the reset, nothing when cancelled; default the
  // colour dialog.
  std::function<std::optional<quint32>(QWidget* context, const ColorChoiceRequest& request)>
      chooseColor;
  // Asks for a file to open, limited to the extensions; default the file dialog.
  std::function<std::optional<QString>(QWidget* context, const QString& title,
                                       const QStringList& extensions)>
      chooseFile;
  // Asks for a folder; default the folder dialog.
  std::function<std::optional<QString>(QWidget* context, const QString& title)> chooseFolder;
  // Offers bytes to be saved under a suggested name; true when they were saved. Default the
  // save dialog.
  std::function<bool(QWidget* context, const QString& suggestedName, const QByteArray& bytes)>
      saveFile;
  // Switches between the demo and the real workspace (the shell's root does it); none: the
  // switch does nothing.
  std::function<void(QWidget* context, bool demo)> setDemo;
  // The browser extension's folder when this copy has one; default the installed one.
  std::function<std::optional<std::filesystem::path>()> extensionFiles;
  // Shows a folder in the file manager; default the desktop's file manager.
  std::function<bool(const std::filesystem::path& folder)> revealFolder;
  // The clock of the pairing countdown; default the system's.
  Clock clock;
};

// What every section reads and how it writes a setting.
class SettingsContext {
 public:
  SettingsContext(AppServices& services, SettingsScreenHooks hooks);
  AppServices& services;
  SettingsScreenHooks hooks;
  [[nodiscard]] const AppSettings& settings() const;
  // Writes through the settings notifier; a failed save is told as "Could not save the setting: "
  // and the reason, shown over `context` while it lives.
  void update(QWidget* context, std::function<AppSettings(const AppSettings&)> change,
              std::function<void()> saved = {}) const;
  void changes(QWidget* context, const AppSettings::Changes& changes,
               std::function<void()> saved = {}) const;
  // Through the hooks when set, else the guide sheet and the browser.
  void openGuide(QWidget* context, const QString& name, const QString& asset) const;
  bool openWebPage(const QString& address) const;
  // Through the hook when set, else the confirmation dialog.
  bool confirm(QWidget* context, const QString& title, const QString& message,
               const QString& confirmLabel, bool destructive) const;
};

// A section whose rows are built from the settings and rebuilt when they change.
class SettingsPageSection : public SettingsSection {
  Q_OBJECT
 public:
  SettingsPageSection(SettingsContext& context, const QString& title, TlIcon icon,
                      const QString& help = {}, QWidget* parent = nullptr);
  // Empties and builds the rows again.
  void refresh();
  // The same; if the keyboard was on these rows, it goes to the new control named `focusTo`
  // rather than to the new one of the name it had.
  void refreshFocusing(const QString& focusTo);
  // Marks the section for a moment, after the page was opened to show it.
  void highlight();
  bool highlighted() const { return highlighted_; }

 protected:
  virtual void build() = 0;
  // Whether a change from `before` to the settings now in force needs new rows.
  virtual bool needsRebuild(const AppSettings& before, const AppSettings& now) const;
  // Whether the rows show something of the theme itself (previews) and are built again when it
  // changes; every other row follows the theme through the application style sheet.
  virtual bool followsTheme() const { return false; }
  void paintEvent(QPaintEvent* event) override;
  SettingsContext& ctx_;

 private:
  void rebuild(const std::optional<QString>& focusTo);

  AppSettings built_;
  bool highlighted_ = false;
  // The control that takes the focus once the newest rows are shown; a rebuild that comes
  // first passes it on to its own rows.
  QString pendingFocus_;
  quint64 rebuilds_ = 0;
};

class SettingsJumpSheet;

class SettingsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = 840;

  // `section`: a section title to open and show once the page is laid out.
  SettingsScreen(AppServices& services, SettingsScreenHooks hooks = {},
                 std::optional<QString> section = std::nullopt, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  QStringList titles() const;
  SettingsPageSection* section(const QString& title) const;
  std::optional<QString> current() const { return current_; }
  bool wide() const { return wide_; }
  bool jumping() const { return jumpTarget_.has_value(); }
  PageBody* body() const { return body_; }

  // Opens the section when folded and scrolls it to the top of the page.
  void jumpTo(const QString& title, bool highlight = false);
  void toggle(const QString& title);
  void collapseAll();
  void expandAll();
  // Opens the "Jump to" sheet (not modal to the application; it closes itself).
  SettingsJumpSheet* openJumpSheet();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::set<QString> folded() const;
  void setCollapsed(const QStringList& titles, bool collapse);
  void applyFolded();
  void updateCurrent();
  void arrange();
  void buildNavigation();
  void refreshNavigation();
  // Centres the chip named `title` in the chip bar.
  void revealChip(const QString& title);
  // Keeps the page where it is while sections are built again or the theme changes.
  void holdScroll();
  // What the top of the view shows: the first section reaching into it, and where its top stands
  // from the view's top. The page is held by it rather than by its offset, so sections above that
  // grow or shrink (another device's media host and accounts arriving after joining sync) leave
  // in view what was being read.
  struct PagePlace {
    SettingsPageSection* section = nullptr;
    int fromTop = 0;
  };
  PagePlace placeInView() const;
  void notePlace();
  void restorePlace();

  SettingsContext ctx_;
  std::vector<SettingsPageSection*> sections_;
  // The space under each section: 32 under an open one, 16 under a folded one.
  std::map<const SettingsSection*, QSpacerItem*> gaps_;
  PageBody* body_;
  QScrollArea* toc_;
  QVBoxLayout* tocEntries_;
  QPushButton* tocExpand_;
  QPushButton* tocCollapse_;
  QWidget* bar_;
  QScrollArea* chipScroll_;
  QHBoxLayout* chips_;
  QHBoxLayout* outer_;
  std::optional<QString> current_;
  std::optional<QString> jumpTarget_;
  std::optional<QString> pendingSection_;
  QVariantAnimation scroll_;
  QVariantAnimation chipMotion_;
  QMetaObject::Connection focusWatch_;
  bool wide_ = false;
  bool arranged_ = false;
  bool holding_ = false;
  bool restoring_ = false;
  PagePlace place_;
  QPointer<SettingsJumpSheet> sheet_;
};

// The list of sections to jump to, with "Expand all" and "Collapse all".
class SettingsJumpSheet : public QDialog {
  Q_OBJECT
 public:
  SettingsJumpSheet(SettingsScreen* screen, QWidget* parent);
  void refresh();
  std::optional<QString> chosen() const { return chosen_; }

 private:
  SettingsScreen* screen_;
  QVBoxLayout* list_;
  std::optional<QString> chosen_;
};

}  // namespace tolvara
