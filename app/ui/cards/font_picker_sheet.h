// The one place a typeface is chosen for captions, text cards and designed cards: the built-in
// card fonts, imported font files, downloaded fonts, the fonts installed here and, when downloads
// are allowed, the public catalogue with live previews and one-tap downloads, in one searchable
// list. It answers a choice and changes only the downloaded and imported font stores.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "media/caption_style.h"
#include "media/font_references.h"
#include "state/app_settings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tolvara {

class AppServices;

// A chosen font: always a built-in one, which stays the fallback of a custom font beside it.
struct FontChoice {
  TextCardFont font = TextCardFont::original;
  std::optional<CaptionFontReference> custom{};

  bool operator==(const FontChoice&) const = default;
};

class FontPickerSheet : public QWidget {
  Q_OBJECT
 public:
  FontPickerSheet(AppServices& services, FontChoice current, std::optional<std::string> platformId,
                  QString title, bool compact = false, QWidget* parent = nullptr);
  ~FontPickerSheet() override;

  // Answers the font file to import, or nothing; the system's file dialog by default.
  void setFilePicker(std::function<std::optional<QString>(QWidget*)> pick) {
    pickFile_ = std::move(pick);
  }
  // The list is moving: catalogue rows hold back their preview downloads meanwhile.
  bool scrolling() const { return scrolling_; }

 Q_SIGNALS:
  void chosen(const tolvara::FontChoice& choice);
  void cancelled();

 private:
  struct Entry;
  void scheduleRebuild();
  void rebuild();
  std::vector<Entry> entries() const;
  QWidget* rowFor(const Entry& entry, QWidget* parent);
  QWidget* catalogStatusRow(QWidget* parent);
  void addRows(std::size_t upTo);
  void loadOwnFonts();
  void loadDownloaded();
  void watchReadiness(const CaptionFontReference& font);
  std::optional<bool> readiness(const CaptionFontReference& font) const;
  void choose(const FontChoice& choice);
  void download(const std::string& id);
  void importFont();
  void toggleCatalogView();
  void openCatalog(bool refresh);
  bool downloadsOffered() const;
  bool downloadsAllowed() const;

  AppServices& services_;
  FontChoice current_;
  std::optional<std::string> platformId_;
  bool compact_;
  std::function<std::optional<QString>(QWidget*)> pickFile_;

  bool importing_ = false;
  bool catalogView_ = false;
  std::optional<std::string> category_;
  std::optional<std::string> script_;
  bool scrolling_ = false;
  bool closed_ = false;

  std::vector<ImportedFont> imported_;
  std::optional<InstalledFontCatalog> installed_;
  std::vector<DownloadedFont> downloaded_;
  std::map<std::string, std::optional<bool>> ready_;  // by load key; nothing while loading

  QLabel* subtitle_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* import_ = nullptr;
  QPushButton* findMore_ = nullptr;
  QLabel* lookingForInstalled_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  std::vector<Entry> shown_;
  std::size_t built_ = 0;
  std::size_t shownInstalls_ = 0;  // installs running at the last change
  QTimer rebuildSoon_;
  QTimer scrollEnd_;
};

// Opens the font picker over `parent` (a bottom sheet on compact windows, else a dialog) and
// answers the chosen font, or nothing when the user cancelled or dismissed it.
std::optional<FontChoice> showFontChoiceSheet(
    QWidget* parent, AppServices& services, const FontChoice& current,
    const std::optional<std::string>& platformId = std::nullopt,
    const QString& title = QStringLiteral("Caption font"));

// The same, for callers that hold a built-in font and an optional custom one (the caption editor,
// the card designer's text blocks, the text card style picker).
std::optional<FontChoice> showFontPickerSheet(
    QWidget* parent, AppServices& services, const FontChoice& current,
    const std::optional<std::string>& platformId = std::nullopt,
    const QString& title = QStringLiteral("Caption font"));

// For a caption style: the style with the chosen font, its custom font set or cleared (the
// style's built-in font kept beside a custom one); nothing when the user cancelled.
std::optional<CaptionStyle> showFontPickerSheet(QWidget* parent, AppServices& services,
                                                const std::optional<std::string>& platformId,
                                                const CaptionStyle& style);

}  // namespace tolvara
