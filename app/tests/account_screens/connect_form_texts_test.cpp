// What the connect forms and set-up guides tell the user: they speak of this desktop, and a
// button they ask the user to press is one the form shows.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "adapters/builtin/builtin_adapters.h"
#include "ui/accounts/accounts_rules.h"

namespace tolvara {
namespace {

// Other systems, which TOLVARA does not run on.
const QRegularExpression kOtherSystems(
    QStringLiteral(R"(\b(Windows|macOS|Mac OS|Android|iOS|iPadOS|iPhone|iPad)\b)"));

QStringList specTexts(const ConnectSpec& spec) {
  QStringList texts{QString::fromStdString(spec.intro)};
  if (spec.redirectNote) texts << QString::fromStdString(*spec.redirectNote);
  for (const auto& field : spec.fields) {
    texts << QString::fromStdString(field.label);
    if (field.help) texts << QString::fromStdString(*field.help);
    if (field.placeholder) texts << QString::fromStdString(*field.placeholder);
  }
  return texts;
}

// The labels the form's button can take for this spec: the browser sign-in, and "Connect" once a
// token is pasted (or always, without a browser sign-in).
QSet<QString> buttonLabels(const ConnectSpec& spec, const QString& network) {
  QSet<QString> labels;
  const bool hasToken = std::any_of(spec.fields.begin(), spec.fields.end(),
                                    [](const ConnectField& f) { return isTokenField(f); });
  if (spec.usesBrowser) labels << connectButtonLabel(true, spec.tier, network);
  if (!spec.usesBrowser || hasToken) labels << connectButtonLabel(false, spec.tier, network);
  return labels;
}

TEST(ConnectFormTexts, NameNoOtherSystemAndOnlyButtonsTheFormShows) {
  // A sentence that sends the user to the form's own button: "press Connect",
  // "press **Sign in with Mastodon**" ("press **Add ...**" names a button of the site).
  const QRegularExpression pressButton(
      QStringLiteral(R"(press \**(Connect|Sign in with [^*.]+)\**(?=[ .,]|$))"));
  int forms = 0;
  for (const auto& adapter : builtinRegistry()->all()) {
    const PlatformDescriptor descriptor = adapter->descriptor();
    const QString network = QString::fromStdString(descriptor.displayName);
    for (const PlatformTier tier : descriptor.tiers) {
      const ConnectSpec spec = adapter->specFor(tier);
      ++forms;
      const QString where =
          network + QStringLiteral(" / ") + QString::fromStdString(std::string(enumName(tier)));
      for (const QString& text : specTexts(spec)) {
        const auto named = kOtherSystems.match(text);
        EXPECT_FALSE(named.hasMatch())
            << where.toStdString() << " names " << named.captured(0).toStdString()
            << " in: " << text.toStdString();
        auto presses = pressButton.globalMatch(text);
        while (presses.hasNext()) {
          const QString label = presses.next().captured(1);
          EXPECT_TRUE(buttonLabels(spec, network).contains(label))
              << where.toStdString() << " asks to press \"" << label.toStdString()
              << "\", which its form does not show";
        }
      }
    }
  }
  EXPECT_GT(forms, 20);
}

TEST(ConnectFormTexts, GuidesNameNoOtherSystem) {
  int guides = 0;
  QDirIterator files(QStringLiteral(":/assets/docs"), {QStringLiteral("*.md")}, QDir::Files);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    ++guides;
    const QString text = QString::fromUtf8(file.readAll());
    const auto named = kOtherSystems.match(text);
    EXPECT_FALSE(named.hasMatch())
        << file.fileName().toStdString() << " names " << named.captured(0).toStdString();
  }
  EXPECT_GT(guides, 0);
}

}  // namespace
}  // namespace tolvara
