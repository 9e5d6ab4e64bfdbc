#include "media/font_references.h"

#include <QDebug>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

#include "fonts/font_files.h"
#include "fonts/font_storage.h"
#include "media/caption_style.h"
#include "media/font_folders.h"
#include "media/font_registration.h"
#include "media/render_warnings.h"
#include "storage/json_file.h"
#include "util/ascii.h"
#include "util/clock.h"
#include "util/uuid.h"
#include "values/future_watch.h"
#include "values/qt_text.h"

namespace tolvara {
namespace {

std::vector<QByteArray> toByteArrays(const std::vector<std::string>& files) {
  std::vector<QByteArray> out;
  for (const std::string& file : files) out.emplace_back(file.data(), qsizetype(file.size()));
  return out;
}

}  // namespace

CaptionFonts& CaptionFonts::instance() {
  static CaptionFonts* fonts = new CaptionFonts;
  return *fonts;
}

std::optional<QString> CaptionFonts::registeredAlias(
    const std::optional<CaptionFontReference>& font) const {
  if (!font) return std::nullopt;
  const QString alias = captionFontAlias(qText(font->family));
  if (!FontRegistry::instance().isRegistered(alias)) return std::nullopt;
  return alias;
}

std::optional<QStringList> customFontFamilies(const std::optional<CaptionFontReference>& font,
                                              const QStringList& fallbacks) {
  const CaptionFonts& fonts = CaptionFonts::instance();
  const auto alias = fonts.registeredAlias(font);
  if (!alias) return std::nullopt;
  return QStringList{*alias} + fonts.subsetAliases(font) + fallbacks;
}

void installCaptionFontResolver() {
  setCaptionFontResolver([](const Json& stored) -> std::optional<RegisteredCaptionFont> {
    const auto font = CaptionFontReference::tryParse(stored);
    const CaptionFonts& fonts = CaptionFonts::instance();
    const auto alias = fonts.registeredAlias(font);
    if (!alias) return std::nullopt;
    return RegisteredCaptionFont{*alias, fonts.subsetAliases(font)};
  });
}

QStringList CaptionFonts::subsetAliases(const std::optional<CaptionFontReference>& font) const {
  if (!font) return {};
  const FontRegistry& registry = FontRegistry::instance();
  QStringList aliases;
  for (const QString& alias : registry.subsetAliases(captionFontAlias(qText(font->family))))
    if (registry.isRegistered(alias)) aliases.append(alias);
  return aliases;
}

bool CaptionFonts::registerFiles(const CaptionFontReference& font, const CaptionFontFiles& files) {
  FontRegistry& registry = FontRegistry::instance();
  const QString family = qText(font.family);
  const QString alias = captionFontAlias(family);
  if (!files.subsetOrder.empty()) {
    QStringList aliases;
    for (const std::string& subset : files.subsetOrder)
      aliases.append(captionFontSubsetAlias(family, qText(subset)));
    registry.setSubsetAliases(alias, aliases);
  }
  // Further subsets first: a registered main alias means its subsets are there too.
  for (const auto& [subset, bytes] : files.subsets)
    registry.registerAlias(captionFontSubsetAlias(family, qText(subset)), toByteArrays(bytes));
  if (!files.mainFiles.empty()) registry.registerAlias(alias, toByteArrays(files.mainFiles));
  return true;
}

QFuture<bool> CaptionFonts::prepare(const std::filesystem::path& dataDir,
                                    const CaptionFontReference& font) {
  if (FontRegistry::instance().isRegistered(captionFontAlias(qText(font.family))))
    return QtFuture::makeReadyFuture(true);
  const QString key = qText(font.loadKey());
  if (const auto it = inFlight_.constFind(key); it != inFlight_.constEnd()) return *it;

  ++loadsStarted_;
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> future = promise->future();
  inFlight_.insert(key, future);
  auto finish = [this, promise, key, font](bool usable) {
    inFlight_.remove(key);
    promise->addResult(usable);
    promise->finish();
  };
  // The scan is shared by every load that starts meanwhile: watched, since a future keeps only
  // one continuation and a second `then` would leave the first load waiting for ever.
  whenFinished(loadInstalledFonts(dataDir), this,
               [this, dataDir, font, finish](QFuture<InstalledFontCatalog> scan) {
                 const InstalledFontCatalog installed = scan.result();
                 QtConcurrent::run([dataDir, font, installed]() -> std::optional<CaptionFontFiles> {
                   try {
                     return findCaptionFontFiles(dataDir, font, installed);
                   } catch (const std::exception& failure) {
                     qDebug().noquote()
                         << "Could not load the font " + qText(font.family) + ": " + failure.what();
                     return std::nullopt;
                   }
                 }).then(this, [this, font, finish](std::optional<CaptionFontFiles> files) {
                   if (!files) return finish(false);
                   try {
                     finish(registerFiles(font, *files));
                   } catch (const std::exception& failure) {
                     qDebug().noquote()
                         << "Could not load the font " + qText(font.family) + ": " + failure.what();
                     finish(false);
                   }
                 });
               });
  return future;
}

QFuture<bool> CaptionFonts::prepareForRender(const std::filesystem::path& dataDir,
                                             const CaptionFontReference& font, const QString& usage,
                                             std::chrono::milliseconds wait) {
  auto promise = std::make_shared<QPromise<bool>>();
  auto answered = std::make_shared<bool>(false);
  promise->start();
  QFuture<bool> future = promise->future();
  auto answer = [this, promise, answered, font, usage](bool usable) {
    if (*answered) return;
    *answered = true;
    if (!usable && FontRegistry::instance().markReportedMissing(qText(font.family), usage)) {
      const QString family = qText(font.family);
      const QString sentence = QStringLiteral("The font ") + family +
                               QStringLiteral(" is not on this device, so ") + usage +
                               QStringLiteral(" uses the default font.");
      if (font.source) {
        qDebug().noquote() << sentence;
        MissingFontOffers::instance().publish({font, usage});
      } else {
        reportRenderWarning(sentence + QStringLiteral(" Install or import ") + family +
                            QStringLiteral(" here to use it."));
      }
    }
    promise->addResult(usable);
    promise->finish();
  };
  // A load that outlasts the wait goes on and registers the font for later pictures.
  whenFinished(prepare(dataDir, font), this,
               [answer](QFuture<bool> usable) { answer(usable.result()); });
  QTimer::singleShot(wait, this, [answer] { answer(false); });
  return future;
}

void CaptionFonts::forgetDownloadedFont(const QString& family) {
  FontRegistry::instance().forgetFamily(family);
}

void CaptionFonts::registerAddedFontWeights(const DownloadedFont& font,
                                            const AddedFontFiles& files) {
  const CaptionFontReference reference = captionFontOf(font);
  if (!FontRegistry::instance().isRegistered(captionFontAlias(qText(reference.family)))) return;
  CaptionFontFiles grouped;
  std::map<std::string, std::vector<std::string>> bySubset;
  for (const auto& [file, bytes] : files) bySubset[file.subset].push_back(bytes);
  const std::string& first = font.subsets.front();
  grouped.mainFiles = bySubset[first];
  for (std::size_t i = 1; i < font.subsets.size(); ++i) {
    grouped.subsetOrder.push_back(font.subsets[i]);
    if (!bySubset[font.subsets[i]].empty())
      grouped.subsets.emplace_back(font.subsets[i], bySubset[font.subsets[i]]);
  }
  try {
    registerFiles(reference, grouped);
  } catch (const std::exception& failure) {
    qDebug().noquote() << "Could not load the font " + qText(font.family) + ": " + failure.what();
  }
}

QFuture<InstalledFontCatalog> CaptionFonts::loadInstalledFonts(
    const std::filesystem::path& dataDir) {
  if (installedScan_) return *installedScan_;
  const std::vector<std::filesystem::path> directories =
      directories_ ? *directories_ : installedFontDirectories();
  auto promise = std::make_shared<QPromise<InstalledFontCatalog>>();
  promise->start();
  installedScan_ = promise->future();
  QtConcurrent::run([dataDir, directories]() -> std::optional<InstalledFontCatalog> {
    try {
      const JsonFile cache(dataDir / "installed-fonts.json", JsonFile::kRecordFileWriteAttempts);
      std::optional<Json> previous;
      try {
        previous = cache.read();
      } catch (const std::exception&) {
        // An unreadable cache counts as none.
      }
      const std::vector<Json> entries =
          scanFontDirectories({directories, cachedFontEntries(previous)});
      try {
        cache.write(installedFontsCache(entries));
      } catch (const std::exception& failure) {
        qDebug().noquote() << QStringLiteral("Could not keep the list of installed fonts: ") +
                                  failure.what();
      }
      return InstalledFontCatalog::fromEntries(entries);
    } catch (const std::exception& failure) {
      qDebug().noquote() << QStringLiteral("Could not list the installed fonts: ") + failure.what();
      return std::nullopt;
    }
  }).then(this, [this, promise](std::optional<InstalledFontCatalog> catalog) {
    if (!catalog) installedScan_.reset();  // the next call scans again
    promise->addResult(catalog.value_or(InstalledFontCatalog()));
    promise->finish();
  });
  return *installedScan_;
}

void CaptionFonts::setInstalledFontDirectories(std::vector<std::filesystem::path> directories) {
  directories_ = std::move(directories);
  installedScan_.reset();
}

CaptionFontReference importCaptionFont(const std::filesystem::path& dataDir,
                                       const std::string& fileName, const std::string& bytes) {
  if (!isFontFilePath(fileName))
    throw FontImportException("Choose a TrueType or OpenType font file (.ttf or .otf)");
  const auto regular = regularFaceOf(readFontFacesFromBytes(bytes));
  if (!regular) throw FontImportException("That file has no font TOLVARA can read");
  const std::string extension = asciiLower(fileName.substr(fileName.rfind('.') + 1));
  const std::string fileId = uuidV7(systemClock()) + "." + extension;
  if (!saveImportedFont(dataDir, fileId, bytes))
    throw FontImportException("Fonts cannot be imported here");
  return {regular->family, std::nullopt, fileId, std::nullopt};
}

std::vector<ImportedFont> loadImportedFonts(const std::filesystem::path& dataDir) {
  std::vector<ImportedFont> fonts;
  for (const auto& [fileId, path] : listImportedFonts(dataDir))
    if (const auto regular = regularFaceOf(readFontFacesOfFile(path)))
      fonts.push_back({{regular->family, std::nullopt, fileId, std::nullopt}});
  std::stable_sort(fonts.begin(), fonts.end(), [](const ImportedFont& a, const ImportedFont& b) {
    return lowerFamily(a.font.family) < lowerFamily(b.font.family);
  });
  return fonts;
}

}  // namespace tolvara
