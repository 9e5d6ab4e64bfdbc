// Loads font files into Qt's font database under family names of our own, and keeps the
// process-wide record of which caption-font aliases are registered. Qt registers a file under
// the family its name table gives, so each file's name table is rewritten to the alias first;
// a file that is not one whole font never reaches the engine.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tolvara {

// The engine refused a font file.
class FontLoadFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "TOLVARA font: " + family, exactly as stored.
QString captionFontAlias(const QString& family);
// The main alias, "/" and the subset ("TOLVARA font: Inter/latin-ext").
QString captionFontSubsetAlias(const QString& family, const QString& subset);

// Loads one file under `family` and answers the engine's id for it. Throws FontLoadFailure when
// the bytes are not one whole font or the engine does not take them under that family.
int addFontUnderFamily(const QByteArray& bytes, const QString& family);

// Registration state for the life of the process (UI thread only).
class FontRegistry : public QObject {
  Q_OBJECT
 public:
  static FontRegistry& instance();

  [[nodiscard]] bool isRegistered(const QString& alias) const;
  // All files under the alias as one family; then the alias counts as registered and the
  // revision goes up. Throws FontLoadFailure when a file is refused (nothing is recorded).
  void registerAlias(const QString& alias, const std::vector<QByteArray>& files);
  void setSubsetAliases(const QString& mainAlias, const QStringList& aliases);
  [[nodiscard]] QStringList subsetAliases(const QString& mainAlias) const;
  // Drops the family's alias and subset aliases and its reported-missing keys. The engine keeps
  // the fonts; the next preparation loads them again.
  void forgetFamily(const QString& family);
  // A missing font is reported once per lower-case family and usage; true the first time.
  bool markReportedMissing(const QString& family, const QString& usage);
  // Goes up by one after every registration and every forget: painters repaint on it.
  [[nodiscard]] int revision() const { return revision_; }

 Q_SIGNALS:
  void revisionChanged(int revision);

 private:
  FontRegistry() = default;
  void bump();

  // Read by pictures drawn on workers while the UI thread registers.
  mutable std::mutex mutex_;
  QSet<QString> registered_;
  QHash<QString, QStringList> subsets_;
  QSet<QString> reportedMissing_;
  int revision_ = 0;
};

}  // namespace tolvara
