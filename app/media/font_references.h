// Makes a stored caption-font reference usable for drawing: finds its files off the UI thread
// (downloaded, given, imported or installed), registers them with the engine under the font's
// alias on the UI thread, shares a load between callers, reports a font still missing after its
// wait once per family and use, and imports font files the user picks.
#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "fonts/font_installer.h"
#include "media/missing_font_offers.h"

namespace tolvara {

// A sentence shown to the user when a picked font file cannot be imported.
class FontImportException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ImportedFont {
  CaptionFontReference font;
};

class CaptionFonts : public QObject {
  Q_OBJECT
 public:
  static CaptionFonts& instance();

  // The alias to draw with, when the font is registered.
  [[nodiscard]] std::optional<QString> registeredAlias(
      const std::optional<CaptionFontReference>& font) const;
  // Put these first in the fallback list: the font's further subsets.
  [[nodiscard]] QStringList subsetAliases(const std::optional<CaptionFontReference>& font) const;

  // True when the font can be drawn with; one load per font at a time, instant once registered.
  QFuture<bool> prepare(const std::filesystem::path& dataDir, const CaptionFontReference& font);
  // As prepare, waiting at most `wait`; a font still missing then is reported once per family
  // and use (an offer for a catalogue font, a render warning for any other) and answers false.
  QFuture<bool> prepareForRender(const std::filesystem::path& dataDir,
                                 const CaptionFontReference& font,
                                 const QString& usage = QStringLiteral("the caption on the photo"),
                                 std::chrono::milliseconds wait = std::chrono::seconds(20));
  void forgetDownloadedFont(const QString& family);
  // Registers weights installed after the font was registered; nothing when it was not.
  void registerAddedFontWeights(const DownloadedFont& font, const AddedFontFiles& files);

  // The installed fonts, scanned once per process (again only after a failed scan).
  QFuture<InstalledFontCatalog> loadInstalledFonts(const std::filesystem::path& dataDir);
  // The folders the scan reads (fontconfig's by default); a new list forgets the last scan.
  void setInstalledFontDirectories(std::vector<std::filesystem::path> directories);
  // Loads started, for tests that check sharing.
  [[nodiscard]] int loadsStarted() const { return loadsStarted_; }

 private:
  CaptionFonts() = default;
  bool registerFiles(const CaptionFontReference& font, const CaptionFontFiles& files);

  QHash<QString, QFuture<bool>> inFlight_;
  std::optional<QFuture<InstalledFontCatalog>> installedScan_;
  std::optional<std::vector<std::filesystem::path>> directories_;
  int loadsStarted_ = 0;
};

// The families a picture draws a custom font with: its registered alias and its further subsets,
// then `fallbacks`. Nothing while the font is not registered: the picture keeps its own font.
[[nodiscard]] std::optional<QStringList> customFontFamilies(
    const std::optional<CaptionFontReference>& font, const QStringList& fallbacks);

// Lets caption styles draw with their custom font once it is registered here (until then they
// draw with the card font). The application installs it at start.
void installCaptionFontResolver();

// Saves a picked font file under a new file id in the data folder's "fonts"; throws
// FontImportException with the sentence to show.
CaptionFontReference importCaptionFont(const std::filesystem::path& dataDir,
                                       const std::string& fileName, const std::string& bytes);
// The imported fonts with a usable face, by family.
std::vector<ImportedFont> loadImportedFonts(const std::filesystem::path& dataDir);

}  // namespace tolvara
