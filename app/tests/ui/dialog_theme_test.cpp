// Dialogs are drawn whole in the theme in force: opened in dark, then switched to light and back
// while open, each one's background, texts, plain buttons and text fields are in the colours of
// the theme now in force, read from the pixels they draw. Screenshots of each in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "model/media_attachment.h"
#include "state/license_registry.h"
#include "state/sign_in_risks.h"
#include "state/sync_join_preview.h"
#include "support/wait_until.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/cards/card_colour_dialog.h"
#include "ui/compose/media_tray.h"
#include "ui/settings/licenses_dialog.h"
#include "ui/settings/sync_join_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "ui/sign_ins/sign_in_risk_notes.h"
#include "widgets/color_swatch_field.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

void applyLook(bool dark) {
  AppSettings settings;
  settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
  TolvaraApp::applyTheme(settings);
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

QColor pixel(QWidget* widget, QPoint at) {
  return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

bool plain(QWidget* widget) {
  return widget->styleSheet().isEmpty() && !widget->property("tlRole").isValid();
}

// What a person sees of the dialog, checked against the tokens of the theme in force.
void expectDrawnInTheme(QDialog* dialog, const char* when) {
  SCOPED_TRACE(when);
  const TlColors& tl = currentTheme().tl;
  EXPECT_LE(distance(pixel(dialog, {3, dialog->height() - 3}), tl.surface), 6)
      << "background " << hexColor(pixel(dialog, {3, dialog->height() - 3})).toStdString();
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().trimmed().isEmpty()) continue;
    const QColor ink = label->palette().color(label->foregroundRole());
    // Faint notes (counters) read at 3:1; a text left in the other theme's colour is near 1:1.
    EXPECT_GE(contrastRatio(ink, tl.surface), 3.0)
        << label->text().left(40).toStdString() << " in " << hexColor(ink).toStdString();
  }
  // The plain buttons and fields the dialog holds itself; those inside a sheet's content are
  // drawn by the palette, which follows the theme too.
  for (QPushButton* button : dialog->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    if (!button->isVisible() || !plain(button) ||
        button->metaObject() != &QPushButton::staticMetaObject)
      continue;
    const QColor fill = pixel(button, {button->width() / 2, 3});
    EXPECT_LE(distance(fill, tl.surface), 6)
        << button->text().toStdString() << " fill " << hexColor(fill).toStdString();
    EXPECT_GE(contrastRatio(button->palette().color(QPalette::ButtonText), tl.surface), 4.5)
        << button->text().toStdString();
  }
  for (QWidget* field : dialog->findChildren<QWidget*>()) {
    if (!field->isVisible() || !plain(field) || field->parentWidget() != dialog ||
        (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QPlainTextEdit*>(field)))
      continue;
    const QColor fill = pixel(field, {4, field->height() / 2});
    EXPECT_LE(distance(fill, tl.surfaceSunken), 6)
        << field->objectName().toStdString() << " fill " << hexColor(fill).toStdString();
  }
}

void shoot(QDialog* dialog, const char* name, bool dark) {
  const QString folder = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../screenshots"));
  QDir().mkpath(folder);
  const QString file = QStringLiteral("%1/dialog-%2-%3.png")
                           .arg(folder, QLatin1String(name), dark ? "dark" : "light");
  EXPECT_TRUE(dialog->grab().toImage().save(file)) << file.toStdString();
}

struct DialogCase {
  const char* name;
  // The object name of the dialog.
  const char* key;
  // Opens the dialog over `window`: as the application does, some run their own loop until closed.
  std::function<void(QWidget* window)> open;
};

TEST(DialogTheme, DialogsAreDrawnWholeInTheThemeAndFollowASwitchWhileOpen) {
  QTemporaryDir files;
  QImage picture(320, 200, QImage::Format_RGB32);
  picture.fill(QColor("#3a7bd5"));
  const QString photo = files.filePath("blue.png");
  ASSERT_TRUE(picture.save(photo));
  MediaAttachment media;
  media.id = "m1";
  media.path = photo.toStdString();
  media.mimeType = "image/png";
  media.width = 320;
  media.height = 200;

  const std::vector<DialogCase> cases{
      {"confirm", "confirm-dialog",
       [](QWidget* w) {
         (void)confirmDialog(w, "Delete this draft?", "It cannot be brought back.", "Delete", true);
       }},
      {"custom-colour", "custom-colour-dialog",
       [](QWidget* w) { (void)pickCustomColour(w, 0xFF7D00FF); }},
      {"sign-in-risks", "sign-in-risks-dialog",
       [](QWidget* w) {
         (void)confirmSignInRisks(
             w, {SignInRisk{"Mastodon", SignInRiskKind::ended,
                            "Mastodon's sign-in has ended; sign in again to post there."}});
       }},
      {"alt-text", "alt-text-dialog",
       [&media](QWidget* w) { (new AltTextDialog(media, false, {}, w))->open(); }},
      {"card-colour", "card-colour-dialog",
       [](QWidget* w) {
         (new CardColourDialog(std::nullopt, std::nullopt, QColor("#7D00FF"), "Text colour", w))
             ->open();
       }},
      {"licenses", "licenses-dialog",
       [](QWidget* w) {
         (new LicensesDialog({LicenseEntry{{"poppler"}, [] { return std::string("GPL-2.0"); }}}, w))
             ->open();
       }},
      {"sync-join", "sync-join-dialog",
       [](QWidget* w) {
         (new SyncJoinDialog(SyncJoinSummary{"The sync file holds 3 accounts and 12 posts.",
                                             {"This device's 2 drafts are kept."},
                                             "Use this device's setup"},
                             w))
             ->open();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    applyLook(true);
    QWidget window;
    window.resize(1000, 760);
    window.show();
    settle();
    bool done = false;
    // Runs inside the dialog's own loop for those that have one.
    QTimer::singleShot(0, [&] {
      QPointer<QDialog> dialog;
      const bool shown = waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == QLatin1String(c.key) && top->isVisible())
            dialog = qobject_cast<QDialog*>(top);
        return !dialog.isNull();
      });
      EXPECT_TRUE(shown) << "no " << c.key;
      if (shown) {
        settle();
        expectDrawnInTheme(dialog, "opened in dark");
        shoot(dialog, c.name, true);
        applyLook(false);
        settle();
        expectDrawnInTheme(dialog, "switched to light while open");
        shoot(dialog, c.name, false);
        applyLook(true);
        settle();
        expectDrawnInTheme(dialog, "switched back to dark while open");
        dialog->reject();
      }
      done = true;
    });
    c.open(&window);
    EXPECT_TRUE(waitUntil([&] { return done; }));
    settle();
  }
  applyLook(false);
}

}  // namespace
}  // namespace tolvara
