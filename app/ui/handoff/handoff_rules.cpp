#include "ui/handoff/handoff_rules.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

#include "state/automatic_handoff.h"

namespace tolvara {

QStringList handoffSteps(const QString& steps) {
  static const QRegularExpression marker(QStringLiteral("^(\\d+[.)]|[-*\u2022])\\s*"));
  QStringList out;
  for (const QString& raw : steps.split(QLatin1Char('\n'))) {
    QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    line.remove(marker);
    if (!line.isEmpty()) out << line;
  }
  return out;
}

namespace {

bool handoffNameRefuses(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;  // control characters
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || (c >= 0x200B && c <= 0x200F) ||
      (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
    return true;  // line separators and invisible direction marks that disguise a name
  return c < 0x80 &&
         std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

QString handoffNamePart(const QString& text, int maxCharacters) {
  QString cleaned;
  bool lastBlank = true;  // drops leading blanks
  for (const char32_t c : text.toUcs4()) {
    if (handoffNameRefuses(c) || QChar::isSpace(c)) {
      if (!lastBlank) cleaned += QLatin1Char(' ');
      lastBlank = true;
      continue;
    }
    // A name that starts with a dot is hidden, and ".." names the parent folder.
    if (cleaned.isEmpty() && c == U'.') continue;
    cleaned += QString::fromUcs4(&c, 1);
    lastBlank = false;
  }
  const QList<uint> points = cleaned.toUcs4();
  if (points.size() > maxCharacters) {
    cleaned = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()),
                                std::max(0, maxCharacters));
  }
  while (!cleaned.isEmpty() &&
         (cleaned.back() == QLatin1Char(' ') || cleaned.back() == QLatin1Char('.')))
    cleaned.chop(1);
  return cleaned;
}

QString handoffMediaExtension(const MediaAttachment& item) {
  static const QRegularExpression valid(QStringLiteral("^\\.[A-Za-z0-9]{1,5}$"));
  for (const auto& source : {item.fileName, std::optional<std::string>(item.path)}) {
    if (!source || source->empty()) continue;
    const QString name = QFileInfo(QString::fromStdString(*source)).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) continue;
    const QString extension = name.mid(dot).toLower();
    if (valid.match(extension).hasMatch()) return extension;
  }
  return QStringLiteral(".jpg");
}

QString handoffMediaFileName(int k, const MediaAttachment& item, const QString& network) {
  const QString extension = handoffMediaExtension(item);
  if (item.generated) {
    const QString name = handoffNamePart(network);
    return QStringLiteral("TOLVARA card - ") + (name.isEmpty() ? QStringLiteral("network") : name) +
           extension;
  }
  if (item.fileName && !item.fileName->empty()) {
    // The name the user gave, without its own extension: the checked one goes back on.
    QString base = QFileInfo(QString::fromStdString(*item.fileName)).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) base.truncate(dot);
    base = handoffNamePart(base);
    if (!base.isEmpty()) return QString::number(k) + QStringLiteral(" - ") + base + extension;
  }
  return QString::number(k) + extension;
}

QString handoffFolderName(const QDateTime& now, const QString& network, const QString& text) {
  QString name = now.toString(QStringLiteral("yyyy-MM-dd HHmm"));
  const QString networkPart = handoffNamePart(network, 40);
  if (!networkPart.isEmpty()) name += QLatin1Char(' ') + networkPart;
  QStringList words;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
    if (word.startsWith(QStringLiteral("http"))) continue;
    words << word;
    if (words.size() == 5) break;
  }
  const QString wordsPart = handoffNamePart(words.join(QLatin1Char(' ')), 60);
  if (!wordsPart.isEmpty()) name += QStringLiteral(" - ") + wordsPart;
  return name;
}

QString handoffFilledWhat(bool text, int media, const std::vector<MediaAttachment>& jobMedia) {
  QStringList parts;
  if (text) parts << QStringLiteral("text");
  if (media > 0) {
    const auto isVideo = [](const MediaAttachment& item) { return item.isVideo(); };
    const auto isImage = [](const MediaAttachment& item) { return item.isImage(); };
    const bool allVideos =
        !jobMedia.empty() && std::all_of(jobMedia.begin(), jobMedia.end(), isVideo);
    const bool allImages = std::all_of(jobMedia.begin(), jobMedia.end(), isImage);
    const char* one = allVideos ? "video" : allImages ? "photo" : "file";
    parts << QStringLiteral("%1 %2%3").arg(media).arg(QLatin1String(one),
                                                      media == 1 ? QString() : QStringLiteral("s"));
  }
  return parts.join(QStringLiteral(" and "));
}

QString handoffReportSentence(const std::optional<std::string>& message) {
  const QString text = message ? QString::fromStdString(*message).trimmed() : QString();
  if (text.isEmpty()) return {};
  return QLatin1Char(' ') + QString::fromStdString(handoffAsSentence(text.toStdString()));
}

std::vector<HandoffPasteItem> handoffPasteItems(const QString& text,
                                                const std::vector<HandoffSnippet>& snippets,
                                                int photoCount) {
  std::vector<HandoffPasteItem> items;
  if (!text.isEmpty()) items.push_back({HandoffPasteKind::text, 0, QStringLiteral("Text")});
  for (int i = 0; i < static_cast<int>(snippets.size()); ++i) {
    items.push_back({HandoffPasteKind::snippet, i, QString::fromStdString(snippets[i].label)});
  }
  for (int i = 0; i < photoCount; ++i) {
    items.push_back({HandoffPasteKind::photo, i,
                     photoCount == 1
                         ? QStringLiteral("Photo")
                         : QStringLiteral("Photo %1 of %2").arg(i + 1).arg(photoCount)});
  }
  return items;
}

}  // namespace tolvara
