#include "media/font_registration.h"

#include <QFontDatabase>
#include <mutex>
#include <optional>
#include <string>

#include "fonts/font_files.h"

namespace tolvara {

QString captionFontAlias(const QString& family) {
  return QStringLiteral("TOLVARA font: ") + family;
}

QString captionFontSubsetAlias(const QString& family, const QString& subset) {
  return captionFontAlias(family) + QLatin1Char('/') + subset;
}

int addFontUnderFamily(const QByteArray& bytes, const QString& family) {
  const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
  const std::optional<std::string> renamed = renameFontFamily(view, family.toStdString());
  if (!renamed) throw FontLoadFailure("not one whole font file");
  const int id = QFontDatabase::addApplicationFontFromData(
      QByteArray(renamed->data(), qsizetype(renamed->size())));
  if (id < 0) throw FontLoadFailure("the font engine refused the file");
  if (!QFontDatabase::applicationFontFamilies(id).contains(family)) {
    QFontDatabase::removeApplicationFont(id);
    throw FontLoadFailure("the font engine did not take the file under its new name");
  }
  return id;
}

FontRegistry& FontRegistry::instance() {
  static FontRegistry* registry = new FontRegistry;
  return *registry;
}

bool FontRegistry::isRegistered(const QString& alias) const {
  std::lock_guard lock(mutex_);
  return registered_.contains(alias);
}

void FontRegistry::registerAlias(const QString& alias, const std::vector<QByteArray>& files) {
  std::vector<int> added;
  try {
    for (const QByteArray& file : files) added.push_back(addFontUnderFamily(file, alias));
  } catch (...) {
    for (const int id : added) QFontDatabase::removeApplicationFont(id);
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    registered_.insert(alias);
  }
  bump();
}

void FontRegistry::setSubsetAliases(const QString& mainAlias, const QStringList& aliases) {
  std::lock_guard lock(mutex_);
  subsets_.insert(mainAlias, aliases);
}

QStringList FontRegistry::subsetAliases(const QString& mainAlias) const {
  std::lock_guard lock(mutex_);
  return subsets_.value(mainAlias);
}

void FontRegistry::forgetFamily(const QString& family) {
  const QString alias = captionFontAlias(family);
  std::unique_lock lock(mutex_);
  registered_.remove(alias);
  for (const QString& subset : subsets_.value(alias)) registered_.remove(subset);
  subsets_.remove(alias);
  const QString prefix = family.toLower() + QLatin1Char('|');
  for (auto it = reportedMissing_.begin(); it != reportedMissing_.end();) {
    if (it->startsWith(prefix)) {
      it = reportedMissing_.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
  bump();
}

bool FontRegistry::markReportedMissing(const QString& family, const QString& usage) {
  const QString key = family.toLower() + QLatin1Char('|') + usage;
  std::lock_guard lock(mutex_);
  if (reportedMissing_.contains(key)) return false;
  reportedMissing_.insert(key);
  return true;
}

void FontRegistry::bump() {
  ++revision_;
  Q_EMIT revisionChanged(revision_);
}

}  // namespace tolvara
