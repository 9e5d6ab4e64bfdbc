// Guides: how a Markdown guide splits into sections, where links lead, the folding panels, the
// sheet around them, and screenshots.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include "adapters/builtin/builtin_adapters.h"
#include "app_frame_fixture.h"
#include "state/app_settings.h"
#include "support/wait_until.h"
#include "support/screenshots.h"
#include "theme/theme.h"
#include "ui/accounts/accounts_rules.h"
#include "ui/sheets/guide_parsing.h"
#include "ui/sheets/guide_sheet.h"
#include "ui/sheets/tl_markdown.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

std::vector<std::optional<QString>> titlesOf(const std::vector<GuideSection>& sections) {
  std::vector<std::optional<QString>> titles;
  for (const auto& s : sections) titles.push_back(s.title);
  return titles;
}

// ---- Parsing ----------------------------------------------------------------------------------

TEST(GuideParsing, SectionsFencesAndLeading) {
  const QString guide = QStringLiteral(
      "# Example setup guide\r\n"
      "Lead-in text.\r\n"
      "\n"
      "## Steps to begin\n"
      "1. One\n"
      "### Get your **API** key\n"
      "## Steps to finish ##\n"
      "Done.\n"
      "## Limits\n"
      "```\n"
      "## not a heading\n"
      "``\n"
      "## still code, the fence above is shorter\n"
      "````\n"
      "## Steps again\n"
      "Later procedure.\n"
      "##\tTabbed\n"
      "~~~\n"
      "```\n"
      "~~~\n"
      "## After a tilde fence\n");
  const auto sections = parseGuide(guide);
  const std::vector<std::optional<QString>> expected = {
      std::nullopt,  "Steps to begin", "Steps to finish",    "Limits",
      "Steps again", "Tabbed",         "After a tilde fence"};
  EXPECT_EQ(titlesOf(sections), expected);
  EXPECT_EQ(sections[0].body, "# Example setup guide\nLead-in text.");
  EXPECT_TRUE(sections[0].leading);
  EXPECT_TRUE(sections[1].leading);
  EXPECT_TRUE(sections[2].leading);
  EXPECT_FALSE(sections[3].leading);
  EXPECT_FALSE(sections[4].leading);  // a procedure after the first panel is a panel too
  EXPECT_EQ(sections[1].anchors, (QSet<QString>{"steps-to-begin", "get-your-api-key"}));
  EXPECT_EQ(sections[2].headingLine, "## Steps to finish ##");
  EXPECT_TRUE(sections[3].body.contains("## not a heading"));
  EXPECT_TRUE(sections[3].body.contains("## still code, the fence above is shorter"));
  EXPECT_EQ(sections[5].body, "~~~\n```\n~~~");
}

TEST(GuideParsing, EmptyLeadInIsDroppedAndTitlesAreRemovedOnlyWhenTheyRepeat) {
  EXPECT_EQ(titlesOf(parseGuide("## Only\nText")), (std::vector<std::optional<QString>>{"Only"}));
  struct Case {
    const char* text;
    std::optional<QString> title;
    std::vector<std::optional<QString>> titles;
    QString lead;
  };
  const Case cases[] = {
      {"# Bluesky setup guide\n\nIntro.\n## Limits\nx",
       QString("Bluesky setup guide"),
       {std::nullopt, "Limits"},
       "Intro."},
      {"# BLUESKY Setup Guide\n## Limits\nx", QString("Bluesky setup guide"), {"Limits"}, ""},
      {"# Old name setup guide\nIntro.", QString("Bluesky setup guide"), {std::nullopt}, "Intro."},
      {"# Something else\nIntro.",
       QString("Bluesky setup guide"),
       {std::nullopt},
       "# Something else\nIntro."},
      {"# Bluesky setup guide\nIntro.",
       std::nullopt,
       {std::nullopt},
       "# Bluesky setup guide\nIntro."},
  };
  for (const Case& c : cases) {
    const auto sections = guideSectionsForDisplay(QString::fromUtf8(c.text), c.title);
    EXPECT_EQ(titlesOf(sections), c.titles) << c.text;
    if (!c.lead.isEmpty()) {
      EXPECT_EQ(sections.front().body, c.lead) << c.text;
    }
  }
}

TEST(GuideParsing, SlugsAndProcedureHeadings) {
  struct Case {
    QString heading;
    QString slug;
  };
  const Case cases[] = {
      {"Get your **API** key", "get-your-api-key"},
      {"[Keys](https://example.org) and `tokens`", "keys-and-tokens"},
      {"Über café: 2 steps!", "über-café-2-steps"},
      {"snake_case and-dash", "snake_case-and-dash"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(guideAnchorSlug(c.heading), c.slug) << qPrintable(c.heading);
  for (const char* yes : {"Steps", "steps to connect", "  STEPS: one"})
    EXPECT_TRUE(isGuideProcedureHeading(yes)) << yes;
  for (const char* no : {"Stepsister", "Next steps", "Step one"})
    EXPECT_FALSE(isGuideProcedureHeading(no)) << no;
}

TEST(GuideParsing, LinksToOtherGuides) {
  struct Case {
    const char* target;
    std::optional<QString> asset;
    std::optional<QString> anchor;
  };
  const Case cases[] = {
      {"other.md#keys", QString("other.md"), QString("keys")},
      {"../platforms/mastodon.md", QString("mastodon.md"), std::nullopt},
      {"#keys", std::nullopt, QString("keys")},
      {"Other.md", std::nullopt, std::nullopt},
      {"notes.txt#a", std::nullopt, QString("a")},
      {"https://example.org/other.md#keys", std::nullopt, std::nullopt},
      {"//example.org/other.md", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guideAssetForLink(c.target), c.asset) << c.target;
    EXPECT_EQ(guideAnchorForLink(c.target), c.anchor) << c.target;
  }
}

TEST(MarkdownLinks, OnlyWebAndMailAddressesOpenOutside) {
  std::vector<QUrl> opened;
  setMarkdownLinkOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  for (const char* yes : {"https://example.org/a", "http://example.org", "mailto:a@example.org",
                          "HTTPS://EXAMPLE.ORG"})
    EXPECT_TRUE(openMarkdownLink(yes)) << yes;
  for (const char* no : {"javascript:alert(1)", "file:///etc/passwd", "ftp://example.org",
                         "tolvara://open", "relative/page.html", ""})
    EXPECT_FALSE(openMarkdownLink(no)) << no;
  EXPECT_EQ(opened.size(), 4u);
  setMarkdownLinkOpener({});
}

// ---- Markdown view ----------------------------------------------------------------------------

TEST(TlMarkdownView, StylesLinksHeadingsAndFetchesNoPictures) {
  AppSettings settings;
  TolvaraApp::applyTheme(settings);
  TlMarkdown view(
      QStringLiteral("## Title\n\nSee [the site](https://example.org) and `code`.\n\n"
                     "![remote](https://example.org/p.png)\n\n<b>raw</b>"));
  const QTextDocument* doc = view.document();
  QTextBlock heading = doc->begin();
  EXPECT_EQ(heading.blockFormat().headingLevel(), 2);
  EXPECT_EQ(heading.blockFormat().topMargin(), 16);
  bool sawLink = false, sawCode = false;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.isAnchor()) {
        sawLink = true;
        EXPECT_EQ(f.foreground().color(), currentTheme().tl.accent);
        EXPECT_TRUE(f.fontUnderline());
      }
      if (it.fragment().text() == "code") {
        sawCode = true;
        EXPECT_EQ(f.background().color(), currentTheme().tl.surfaceSunken);
      }
    }
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(sawCode);
  EXPECT_TRUE(doc->toPlainText().contains("<b>raw</b>"));  // HTML is shown, never interpreted
  EXPECT_FALSE(
      view.loadResource(QTextDocument::ImageResource, QUrl("https://example.org/p.png")).isValid());
}

const char* kStyledMarkdown =
    "Set up the **key** first, then paste it in `Settings`.\n\n"
    "```\n"
    "tolvara --import keys.json\n"
    "tolvara --check\n"
    "```\n\n"
    "> Keep this key to yourself: anyone who has it can post as you.\n"
    ">\n"
    "> > Even support staff never ask for it.\n\n"
    "After the quote.\n\n"
    "| Network | Limit |\n|---|---|\n| Bluesky | 300 |\n| Mastodon | 500 |\n\n"
    "- one [link](https://example.org)\n- two\n";

// The first and last line of the block holding `text`, in document coordinates.
QRectF markdownLinesOf(const QTextDocument& doc, const QString& text) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (!b.text().contains(text)) continue;
    const QTextLayout* layout = b.layout();
    const QTextLine first = layout->lineAt(0);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return QRectF(layout->position() + QPointF(first.x(), first.y()),
                  QPointF(layout->position().x() + first.x() + first.naturalTextWidth(),
                          layout->position().y() + last.y() + last.height()));
  }
  return {};
}

// A scheme named in a sentence keeps its emphasis and is no link; real addresses still are, and
// code shows what was written.
TEST(TlMarkdownView, ASchemeWithoutAnAddressKeepsItsEmphasis) {
  TlMarkdown view(QStringLiteral(
      "Your site must use **https://**. Open **https://example.org/prefs** or `https://`."));
  EXPECT_EQ(view.document()->toPlainText().toStdString(),
            "Your site must use https://. Open https://example.org/prefs or https://.");
  std::vector<std::pair<QString, bool>> runs;  // text, bold
  QString linked;
  const QTextBlock block = view.document()->begin();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextCharFormat f = it.fragment().charFormat();
    runs.emplace_back(it.fragment().text(), f.fontWeight() >= QFont::Bold);
    if (f.isAnchor()) linked += f.anchorHref();
  }
  const auto bold = [&](const QString& text) {
    return std::any_of(runs.begin(), runs.end(),
                       [&](const auto& run) { return run.first == text && run.second; });
  };
  EXPECT_TRUE(bold("https://"));
  EXPECT_EQ(linked.toStdString(), "https://example.org/prefs");
}

TEST(TlMarkdownView, CodeRunsGetABoxAndQuotesARulePerLevel) {
  TolvaraApp::applyTheme(AppSettings{});
  TlMarkdown view(QString::fromUtf8(kStyledMarkdown));
  view.resize(560, 100);
  view.show();
  QApplication::processEvents();
  const QTextDocument& doc = *view.document();
  const auto decorations = markdownDecorations(doc, tolvaraMarkdown(false));
  std::vector<QRectF> boxes, rules;
  for (const auto& d : decorations)
    (d.kind == MarkdownDecoration::Kind::codeBox ? boxes : rules).push_back(d.rect);
  ASSERT_EQ(boxes.size(), 1u);  // the two code lines share one box
  ASSERT_EQ(rules.size(), 2u);  // the quote and the quote inside it

  const QRectF intro = markdownLinesOf(doc, "Set up the");
  const QRectF codeFirst = markdownLinesOf(doc, "--import");
  const QRectF codeLast = markdownLinesOf(doc, "--check");
  const QRectF box = boxes[0];
  // The box holds both lines with the inset around them, and clears the paragraph above.
  EXPECT_NEAR(codeFirst.top() - box.top(), kMarkdownCodeInset, 1.0);
  EXPECT_NEAR(box.bottom() - codeLast.bottom(), kMarkdownCodeInset, 1.0);
  EXPECT_GE(codeFirst.left() - box.left(), kMarkdownCodeInset);
  EXPECT_NEAR(box.width(), doc.textWidth(), 1.0);

  const QRectF outer = rules[1].x() < rules[0].x() ? rules[1] : rules[0];
  const QRectF inner = rules[1].x() < rules[0].x() ? rules[0] : rules[1];
  const QRectF quoted = markdownLinesOf(doc, "Keep this key");
  const QRectF nested = markdownLinesOf(doc, "Even support");
  const QRectF after = markdownLinesOf(doc, "After the quote");
  EXPECT_EQ(outer.x(), 0);
  EXPECT_EQ(outer.width(), kMarkdownQuoteRule);
  EXPECT_EQ(inner.x(), kMarkdownQuoteRule + kMarkdownQuoteInset);
  EXPECT_NEAR(quoted.left(), kMarkdownQuoteRule + kMarkdownQuoteInset, 1.0);
  EXPECT_NEAR(nested.left(), 2 * (kMarkdownQuoteRule + kMarkdownQuoteInset), 1.0);
  // The rules reach 8 beyond their text, the outer one around the nested quote too.
  EXPECT_NEAR(quoted.top() - outer.top(), kMarkdownQuoteInsetVertical, 1.0);
  EXPECT_NEAR(outer.bottom() - nested.bottom(), kMarkdownQuoteInsetVertical, 1.0);
  EXPECT_NEAR(nested.top() - inner.top(), kMarkdownQuoteInsetVertical, 1.0);
  // Between a box or a rule and the text next to it lies the usual block spacing (plus the
  // leading of body lines, which are 1.55 high).
  const double spacing = tolvaraMarkdown(false).blockSpacing;
  for (const double gap :
       {box.top() - intro.bottom(), outer.top() - box.bottom(), after.top() - outer.bottom()}) {
    EXPECT_GE(gap, spacing - 1);
    EXPECT_LE(gap, 2 * spacing);
  }
  EXPECT_EQ(after.left(), 0);  // text after the quote is back at the edge

  // The rule is painted in the accent colour.
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(1, qRound(quoted.center().y())), currentTheme().tl.accent);
}

TEST(TlMarkdownView, Screenshots) {
  const QString folder = testing_support::screenshotFolder();
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const bool compact : {false, true}) {
      QWidget page;
      page.setAutoFillBackground(true);
      page.resize(560, 10);
      auto* view =
          new TlMarkdown(QString::fromUtf8(kStyledMarkdown), compact, false, nullptr, &page);
      view->move(24, 24);
      view->resize(512, 100);
      page.show();
      QApplication::processEvents();
      // The view takes the height of its laid-out text.
      page.resize(560, view->height() + 48);
      QApplication::processEvents();
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("markdown-%1%2.png")
              .arg(dark ? "dark" : "light", compact ? "-compact" : ""));
      EXPECT_TRUE(page.grab().save(path));
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// ---- Guide body and sheet -----------------------------------------------------------------------

const char* kGuide =
    "# Example setup guide\n"
    "Lead-in.\n"
    "## Steps to connect\n"
    "1. Open [the other guide](other.md#keys).\n"
    "## Limits\n"
    "Small.\n"
    "## Keys\n"
    "Keys text.\n"
    "## Keys\n"
    "Second keys.\n";

TEST(GuideBodyView, PanelsFoldTogetherAndAnchorsOpenThem) {
  GuideBody body(QString::fromUtf8(kGuide), std::nullopt, QString("Example setup guide"));
  body.resize(700, 400);
  body.show();
  ASSERT_EQ(body.panels().size(), 3u);
  ASSERT_NE(body.detailsToggle(), nullptr);
  EXPECT_EQ(body.detailsToggle()->text(), "Show all details");
  body.detailsToggle()->click();
  for (GuidePanel* p : body.panels()) EXPECT_TRUE(p->isOpen());
  EXPECT_EQ(body.detailsToggle()->text(), "Hide all details");
  body.detailsToggle()->click();
  for (GuidePanel* p : body.panels()) EXPECT_FALSE(p->isOpen());
  // One header click opens one panel.
  body.panels()[0]->header()->click();
  EXPECT_TRUE(body.panels()[0]->isOpen());
  EXPECT_EQ(body.detailsToggle()->text(), "Show all details");
  // Two headings with the same slug: the first one opens.
  body.reveal("keys");
  EXPECT_TRUE(body.panels()[1]->isOpen());
  EXPECT_FALSE(body.panels()[2]->isOpen());
  body.reveal("nothing-here");  // does nothing
  // A new text folds everything again.
  body.setMarkdown(QString::fromUtf8(kGuide));
  for (GuidePanel* p : body.panels()) EXPECT_FALSE(p->isOpen());
}

struct GuideAssets {
  GuideAssets() {
    setGuideAssetLoader([](const QString& name) -> std::optional<QString> {
      if (name == "example.md") return QString::fromUtf8(kGuide);
      if (name == "other.md")
        return QStringLiteral("Other guide.\n## Setup\nA.\n## Keys\nThe keys.\n");
      return std::nullopt;
    });
    setGuidePlatformNames([](const QString& id) -> std::optional<QString> {
      if (id == "example") return QStringLiteral("Example");
      return std::nullopt;
    });
    window.resize(1180, 900);
    window.show();
  }
  ~GuideAssets() {
    setGuideAssetLoader({});
    setGuidePlatformNames({});
  }
  QWidget window;
};

GuideSheet* shownGuideOtherThan(const GuideSheet* other) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* sheet = qobject_cast<GuideSheet*>(w); sheet && sheet != other && sheet->isVisible())
      return sheet;
  return nullptr;
}

TEST(GuideSheetView, PlatformAndGeneralGuides) {
  GuideAssets assets;
  GuideSheet* sheet = showGuideSheet(&assets.window, "example");
  EXPECT_TRUE(sheet->platformGuide());
  EXPECT_EQ(sheet->findChild<QLabel*>("guide-sheet-title")->text(), "Example setup guide");
  EXPECT_NE(sheet->findChild<QWidget*>("guide-sheet-tile"), nullptr);
  ASSERT_NE(sheet->body(), nullptr);
  // The title line of the file is not repeated under the sheet's own title.
  EXPECT_EQ(sheet->body()->sections().front().body, "Lead-in.");
  EXPECT_LE(sheet->width(), 780);
  EXPECT_LE(sheet->height(), 860);
  sheet->findChild<QAbstractButton*>("guide-sheet-close")->click();
  QApplication::processEvents();

  GuideSheet* general = showGuideSheet(&assets.window, "example", QString("other.md"));
  EXPECT_FALSE(general->platformGuide());
  EXPECT_EQ(general->title(), "Guide");
  general->reject();

  struct Missing {
    const char* id;
    std::optional<QString> asset;
    const char* hint;
  };
  // The guides ship inside the application: a missing one points to no folder elsewhere.
  const Missing missing[] = {
      {"example", QString("absent.md"), "This version of TOLVARA has no guide named absent.md."},
      {"unknown_net", std::nullopt, "This version of TOLVARA has no guide named unknown_net.md."},
      {"example", QString("../../etc/passwd"),
       "This version of TOLVARA has no guide named ../../etc/passwd."},
  };
  for (const Missing& m : missing) {
    GuideSheet* s = showGuideSheet(&assets.window, m.id, m.asset);
    EXPECT_EQ(s->body(), nullptr) << m.id;
    EXPECT_EQ(s->findChild<QLabel*>("guide-sheet-missing")->text(), m.hint) << m.id;
    s->reject();
  }
  setGuideAssetLoader([](const QString&) { return std::nullopt; });
  GuideSheet* s = showGuideSheet(&assets.window, "example");
  EXPECT_EQ(s->findChild<QLabel*>("guide-sheet-missing")->text(),
            "This version of TOLVARA has no setup guide for Example.");
  s->reject();
}

TEST(GuideSheetView, ALinkToAnotherGuideOpensItAtTheSection) {
  GuideAssets assets;
  GuideSheet* sheet = showGuideSheet(&assets.window, "example");
  followMarkdownLink(sheet, "other.md#keys", sheet->body());
  GuideSheet* other = shownGuideOtherThan(sheet);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->title(), "Guide");
  ASSERT_NE(other->body(), nullptr);
  ASSERT_TRUE(waitUntil([&] {
    const auto& panels = other->body()->panels();
    return panels.size() == 2 && panels[1]->isOpen();
  }));
  EXPECT_FALSE(other->body()->panels()[0]->isOpen());
  other->reject();
  // An anchor link scrolls the guide it is in.
  followMarkdownLink(sheet, "#keys", sheet->body());
  EXPECT_TRUE(sheet->body()->panels()[1]->isOpen());
  sheet->reject();
}

TEST(GuideSheetView, ShippedGuidesLoad) {
  for (const char* name : {"browser-extension.md", "sign-in-lifetimes.md", "audio.md",
                           "articles.md", "text-cards.md"}) {
    const auto text = loadGuideAsset(name);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_FALSE(guideSectionsForDisplay(*text, std::nullopt).empty());
  }
  EXPECT_FALSE(loadGuideAsset("../guides.qrc").has_value());
}

// Bold phrases of a guide, blanks and line breaks inside them made single spaces.
QStringList boldPhrases(const QString& markdown) {
  static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"),
                                       QRegularExpression::DotMatchesEverythingOption);
  QStringList out;
  for (auto m = bold.globalMatch(markdown); m.hasNext();) out << m.next().captured(1).simplified();
  return out;
}

// Every network the application registers ships its guide, opened as that network's guide; its
// steps lead through the add-account flow to the network's form and name each field the form
// requires as the form labels it. A network added without a guide fails here.
TEST(ShippedGuides, EveryRegisteredNetworkHasOneThatMatchesItsForm) {
  const auto registry = builtinRegistry();
  setGuidePlatformNames([registry](const QString& id) -> std::optional<QString> {
    if (auto d = registry->descriptor(id.toStdString()))
      return QString::fromStdString(d->displayName);
    return std::nullopt;
  });
  QWidget window;
  window.resize(1180, 900);
  window.show();
  ASSERT_FALSE(registry->all().empty());
  for (const auto& adapter : registry->all()) {
    const PlatformDescriptor d = adapter->descriptor();
    const QString id = QString::fromStdString(d.id);
    const QString name = QString::fromStdString(d.displayName);
    SCOPED_TRACE(d.id);
    EXPECT_TRUE(hasGuide(id));
    const auto text = loadGuideAsset(id + ".md");
    ASSERT_TRUE(text.has_value());
    GuideSheet* sheet = showGuideSheet(&window, id);
    EXPECT_TRUE(sheet->platformGuide());
    EXPECT_EQ(sheet->title(), name + " setup guide");
    EXPECT_EQ(sheet->findChild<QLabel*>("guide-sheet-missing"), nullptr);
    ASSERT_NE(sheet->body(), nullptr);
    // The file's own title line is not repeated under the sheet's.
    EXPECT_FALSE(sheet->body()->sections().front().body.startsWith("# "));
    sheet->reject();

    const QStringList bold = boldPhrases(*text);
    for (const char* step : {"Accounts", "Add account"}) EXPECT_TRUE(bold.contains(step)) << step;
    EXPECT_TRUE(bold.contains(name)) << "the network's card, " << name.toStdString();
    for (const ConnectSpec& spec : adapter->connectSpecs()) {
      if (spec.tier != d.defaultTier) continue;
      EXPECT_TRUE(bold.contains(tierPickerTitle(spec.tier)));
      for (const ConnectField& field : spec.fields) {
        if (!field.required) continue;
        const QString label = connectFieldLabel(field);
        EXPECT_TRUE(bold.contains(label)) << "the field " << label.toStdString();
      }
    }
  }
  setGuidePlatformNames({});
}

// The "Setup guide" button of the connect form opens the network's guide, and is left out for a
// network that has none.
TEST(ShippedGuides, TheConnectFormOffersTheGuideOnlyWhereOneExists) {
  const QString location = addAccountLocation(
      {.step = AddAccountStep::connect, .platformId = "mastodon", .tier = PlatformTier::openApi});
  for (const bool shipped : {true, false}) {
    SCOPED_TRACE(shipped ? "with its guide" : "without a guide");
    if (!shipped)
      setGuideAssetLoader([](const QString&) -> std::optional<QString> { return std::nullopt; });
    testing_support::AppFrameFixture frame;
    frame.app->router()->go(location);
    ASSERT_TRUE(
        waitUntil([&] { return frame.app->findChild<QWidget*>("connect-title") != nullptr; }));
    QApplication::processEvents();
    auto* button = frame.app->findChild<QPushButton*>("connect-guide");
    if (!shipped) {
      EXPECT_EQ(button, nullptr);
      setGuideAssetLoader({});
      continue;
    }
    ASSERT_NE(button, nullptr);
    button->click();
    GuideSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<GuideSheet*>(w); s && s->isVisible()) sheet = s;
      return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->title(), "Mastodon setup guide");
    EXPECT_NE(sheet->body(), nullptr);
    sheet->reject();
  }
}

TEST(GuideSheetScreenshots, LightAndDark) {
  setGuidePlatformNames([](const QString& id) -> std::optional<QString> {
    if (id == "bluesky") return QStringLiteral("Bluesky");
    return std::nullopt;
  });
  const QString folder = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (int width : {720, 1180}) {
      QWidget window;
      window.resize(width, 900);
      window.show();
      GuideSheet* sheet = showGuideSheet(&window, "bluesky");
      ASSERT_NE(sheet->body(), nullptr);
      GuidePanel* limits = sheet->body()->panels().front();
      limits->setOpen(true);
      ASSERT_TRUE(waitUntil([&] { return !limits->animating(); }));
      QApplication::processEvents();
      const QImage shot = sheet->grab().toImage();
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("guide-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
      sheet->reject();
    }
  }
  setGuidePlatformNames({});
  TolvaraApp::applyTheme(AppSettings{});
}

// The general guides with every panel open, whole, to read as a user would.
TEST(GuideSheetScreenshots, GeneralGuidesWhole) {
  const QString folder = testing_support::screenshotFolder();
  for (bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const char* name : {"audio", "articles", "text-cards"}) {
      QWidget window;
      window.resize(720, 900);
      window.show();
      GuideSheet* sheet =
          showGuideSheet(&window, name, QString::fromLatin1(name) + QStringLiteral(".md"));
      ASSERT_NE(sheet->body(), nullptr) << name;
      EXPECT_EQ(sheet->title(), "Guide");
      ASSERT_NE(sheet->body()->detailsToggle(), nullptr) << name;
      QTest::mouseClick(sheet->body()->detailsToggle(), Qt::LeftButton);
      ASSERT_TRUE(waitUntil([&] {
        const auto& panels = sheet->body()->panels();
        return std::all_of(panels.begin(), panels.end(),
                           [](GuidePanel* p) { return p->isOpen() && !p->animating(); });
      }));
      EXPECT_EQ(sheet->body()->detailsToggle()->text(), "Hide all details");
      QApplication::processEvents();
      QWidget* content = sheet->body()->widget();
      // Opened, the guide is longer than the sheet shows at once.
      EXPECT_GT(content->sizeHint().height(), sheet->body()->viewport()->height()) << name;
      // The content is transparent: drawn whole on the sheet's own background.
      const QImage sheetShot = sheet->grab().toImage();
      const QColor back = sheetShot.pixelColor(2, sheetShot.height() - 2);
      content->resize(content->width(), content->sizeHint().height());
      QImage shot(content->size() * content->devicePixelRatioF(), QImage::Format_ARGB32);
      shot.setDevicePixelRatio(content->devicePixelRatioF());
      shot.fill(back);
      content->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("guide-%1-%2.png")
              .arg(QString::fromLatin1(name), dark ? "dark" : "light"));
      EXPECT_TRUE(shot.save(path));
      sheet->reject();
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
