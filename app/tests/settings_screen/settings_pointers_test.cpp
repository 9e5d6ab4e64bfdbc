// Texts that send the user somewhere ("Settings > Posting", a location of the router, a link to a
// settings section) name a place the application has. The texts live all over the interface, so
// the test reads the sources and the bundled guides, and checks each pointer against the sections
// the real settings page shows and the routes the router knows.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "settings_fixture.h"
#include "ui/sheets/guide_parsing.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/shell/routes.h"

namespace tolvara::settings_tests {
namespace {

// Interface texts: the application's sources (without its tests) and its guides.
std::vector<std::pair<QString, QString>> interfaceTexts() {
  const QString app = QStringLiteral(TOLVARA_SOURCE_DIR "/app");
  std::vector<std::pair<QString, QString>> out;
  QDirIterator it(app, {"*.cpp", "*.h", "*.md"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = path.mid(app.size() + 1);
    if (relative.startsWith("tests/") || relative.startsWith("bench/")) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    out.emplace_back(relative, QString::fromUtf8(file.readAll()));
  }
  return out;
}

TEST(SettingsPointers, EveryPointerNamesASectionOrPageThatExists) {
  SettingsFixture f;
  f.open();
  const QStringList titles = f.screen->titles();
  ASSERT_FALSE(titles.isEmpty());
  const auto texts = interfaceTexts();
  ASSERT_GT(texts.size(), 100u);

  // "Settings > " or "Settings → ", then the section: the longest title the text goes on with.
  static const QRegularExpression settingsPointer(
      QStringLiteral("\\bSettings\\s*(?:>|→|&gt;)\\s+(?=[A-Z])"));
  static const QRegularExpression sectionLink(
      QStringLiteral("linkSettingsPointer\\([^,]+,\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
  static const QRegularExpression location(
      QStringLiteral("\"(/(?:compose|queue|activity|accounts|settings)[^\"]*)\""));
  QStringList wrong;
  int pointers = 0;
  int locations = 0;
  for (const auto& [file, raw] : texts) {
    // One line: a text may wrap, in a comment too.
    QString text = raw;
    text.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*(//)?\\s*")), QStringLiteral(" "));
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    for (auto m = settingsPointer.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      if (file == "ui/settings/settings_links.cpp") continue;  // builds pointers from titles
      const QString rest = text.mid(match.capturedEnd());
      ++pointers;
      const bool named = std::any_of(titles.begin(), titles.end(), [&](const QString& title) {
        return rest.startsWith(title) &&
               (rest.size() == title.size() || !rest.at(title.size()).isLetterOrNumber());
      });
      if (!named) wrong << file + ": Settings > " + rest.left(30);
    }
    for (auto m = sectionLink.globalMatch(text); m.hasNext();) {
      const QString title = m.next().captured(1);
      if (!titles.contains(title)) wrong << file + ": link to the section " + title;
    }
    for (auto m = location.globalMatch(text); m.hasNext();) {
      QString path = m.next().captured(1).section('?', 0, 0);
      // A location that goes on with an id ("/activity/post/" + id).
      if (path.endsWith('/')) path += QStringLiteral("id");
      ++locations;
      if (!matchRoute(path)) wrong << file + ": location " + path;
    }
  }
  EXPECT_GT(pointers, 3);
  EXPECT_GT(locations, 10);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// A guide the window opens, or a guide links to, ships with the application, and so does every
// guide written: a missing one shows "no guide named …" where the explanation should be.
TEST(SettingsPointers, EveryGuideTheInterfaceOpensShips) {
  static const QRegularExpression opened(
      QStringLiteral("QStringLiteral\\(\"([a-z0-9_-]+\\.md)\"\\)"));
  static const QRegularExpression asked(
      QStringLiteral("hasGuide\\(QStringLiteral\\(\"([a-z0-9_-]+)\"\\)"));
  static const QRegularExpression linked(QStringLiteral("\\]\\(([a-z0-9_-]+\\.md(?:#[^)]*)?)\\)"));
  QStringList wrong;
  QSet<QString> named;
  for (const auto& [file, text] : interfaceTexts()) {
    for (auto m = opened.globalMatch(text); m.hasNext();) named << m.next().captured(1);
    for (auto m = asked.globalMatch(text); m.hasNext();)
      named << m.next().captured(1) + QStringLiteral(".md");
    for (auto m = linked.globalMatch(text); m.hasNext();) {
      const QString target = m.next().captured(1);
      const auto asset = guideAssetForLink(target);
      const auto anchor = guideAnchorForLink(target);
      std::optional<QString> guide;
      if (asset) guide = loadGuideAsset(*asset);
      if (!guide) {
        wrong << file + ": link to " + target;
        continue;
      }
      const auto sections = parseGuide(*guide);
      if (anchor && std::none_of(sections.begin(), sections.end(), [&](const GuideSection& s) {
            return s.anchors.contains(*anchor);
          }))
        wrong << file + ": link to the missing section " + target;
    }
  }
  for (const char* name : {"audio.md", "articles.md", "text-cards.md"})
    EXPECT_TRUE(named.contains(QString::fromLatin1(name))) << name;
  for (const QString& name : named)
    if (!loadGuideAsset(name)) wrong << "opens " + name;
  QDirIterator written(QStringLiteral(TOLVARA_SOURCE_DIR "/app/ui/sheets/guides"), {"*.md"},
                       QDir::Files);
  int guides = 0;
  while (written.hasNext()) {
    const QString name = QFileInfo(written.next()).fileName();
    ++guides;
    if (!loadGuideAsset(name)) wrong << "written but not shipped: " + name;
  }
  EXPECT_GT(guides, 50);
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// The texts the network adapters give the window: hand-off steps and notes, connect guides,
// descriptions and checks, of every family.
std::vector<std::pair<QString, QString>> adapterTexts() {
  std::vector<std::pair<QString, QString>> out;
  const QString folder = QStringLiteral(TOLVARA_SOURCE_DIR "/core/src/adapters");
  QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    out.emplace_back(QStringLiteral("core/") + path.mid(folder.indexOf("src/")),
                     QString::fromUtf8(file.readAll()));
  }
  return out;
}

// The matches of `pattern` in the texts, each as "file: match"; a text may wrap over lines.
QStringList matchesIn(const std::vector<std::pair<QString, QString>>& texts,
                      const QRegularExpression& pattern) {
  QStringList found;
  for (const auto& [file, raw] : texts) {
    QString text = raw;
    text.replace(QRegularExpression(QStringLiteral("\"\\s*\n\\s*\"|\\s*\n\\s*")),
                 QStringLiteral(" "));
    for (auto m = pattern.globalMatch(text); m.hasNext();)
      found << file + ": " + m.next().captured(1);
  }
  return found;
}

// TOLVARA runs on Linux computers only: no interface text, guide or network's hand-off text sends
// the user to a phone, a tab bar of phones, an app store or an Apple device's way of moving files,
// and no network's text asks the user to tap or long-press.
TEST(InterfaceTexts, NameNoDeviceTheApplicationDoesNotRunOn) {
  static const QRegularExpression elsewhere(
      QStringLiteral(
          "\\b(AirDrop|Nearby Share|tab bar|on a phone|on phones|on your phone|"
          "phones too|phone or computer|computer and phone|Phones and Macs|"
          "Android and iOS|iPhone|app store|play store|long-press|tap to post|tap Post)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression touch(
      QStringLiteral("\\b(taps?|tapped|tapping|the phone|phone app|phone's|phones)\\b"),
      QRegularExpression::CaseInsensitiveOption);
  auto texts = interfaceTexts();
  const auto adapters = adapterTexts();
  ASSERT_GT(adapters.size(), 200u);
  texts.insert(texts.end(), adapters.begin(), adapters.end());
  QStringList found = matchesIn(texts, elsewhere);
  found << matchesIn(adapters, touch);
  // The window's own texts say "click" too: its string literals (code names such as a
  // widget's `tapped` signal are not texts).
  static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
  std::vector<std::pair<QString, QString>> shown;
  for (const auto& [file, raw] : interfaceTexts()) {
    if (!file.endsWith(".cpp") && !file.endsWith(".h")) continue;
    QString words;
    for (auto m = literal.globalMatch(raw); m.hasNext();) words += m.next().captured(1) + ' ';
    shown.emplace_back(file, words);
  }
  static const QRegularExpression tap(QStringLiteral("\\b(taps?|tapping)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  found << matchesIn(shown, tap);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

}  // namespace
}  // namespace tolvara::settings_tests
