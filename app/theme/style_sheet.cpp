// The one style sheet of the application, generated from the tokens of the theme in force.
// Widgets choose a look through the dynamic property "tlRole"; none names a colour itself.
#include <QColor>
#include <QString>
#include <QStringList>

#include "theme/color_math.h"
#include "theme/theme.h"

namespace tolvara {

namespace {
QString css(const QColor& c) {
  if (c.alpha() == 255) return hexColor(c);
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}
QString px(double value) {
  return QString::number(qRound(value)) + QStringLiteral("px");
}
}  // namespace

QString Theme::styleSheet() const {
  const TlColors& t = tl;
  const auto r = [](double radius) { return px(Radii::circular(radius)); };
  const int buttonHeight = dense ? 38 : 44;
  const int textButtonHeight = dense ? 30 : 34;
  QStringList s;
  s << QStringLiteral(
           "QWidget#tolvara-app, QWidget#switching-splash { background: %1; color: %2; }")
           .arg(css(t.background), css(t.text));
  s << QStringLiteral(
           "QToolTip { background: %1; color: %2; border: 1px solid %3; border-radius: %4;"
           " padding: 6px 10px; }")
           .arg(css(t.surfaceRaised), css(t.text), css(t.border), r(10));
  // Banners of the shell: a full-width bar with a bottom line.
  s << QStringLiteral(
           "QFrame[tlRole=\"banner\"] { background: %1; border: none;"
           " border-bottom: 1px solid %2; }")
           .arg(css(t.surface), css(t.divider));
  s << QStringLiteral("QFrame[tlRole=\"banner\"][tlTone=\"info\"] { background: %1; }")
           .arg(css(t.infoSoft));
  s << QStringLiteral("QFrame[tlRole=\"banner\"][tlTone=\"warning\"] { background: %1; }")
           .arg(css(t.warningSoft));
  s << QStringLiteral("QLabel[tlRole=\"banner-text\"] { color: %1; font-size: 14px; }")
           .arg(css(t.text));
  // Text buttons (banner actions) and the accent variant.
  s << QStringLiteral(
           "QPushButton[tlRole=\"text\"] { background: transparent; color: %1; border: none;"
           " border-radius: %2; padding: 0 12px; min-height: %3px; font-weight: 600; }")
           .arg(css(t.accent), r(10))
           .arg(textButtonHeight);
  s << QStringLiteral("QPushButton[tlRole=\"text\"]:hover { background: %1; }")
           .arg(css(withOpacity(t.accent, 0.08)));
  // The theme's ring shows the focus; the tint under it stays faint so the words keep 4.5:1.
  s << QStringLiteral("QPushButton[tlRole=\"text\"]:focus { background: %1; }")
           .arg(css(withOpacity(t.accent, 0.05)));
  s << QStringLiteral("QPushButton[tlRole=\"text\"]:disabled { color: %1; }").arg(css(t.textFaint));
  s << QStringLiteral("QPushButton[tlRole=\"text\"][tlTone=\"danger\"] { color: %1; }")
           .arg(css(t.danger));
  // Filled primary action.
  s << QStringLiteral(
           "QPushButton[tlRole=\"primary\"] { background: %1; color: %2; border: none;"
           " border-radius: %3; min-height: %4px; padding: 0 %5px; font-weight: 600; }")
           .arg(css(t.accentStrong), css(t.onAccent), r(14))
           .arg(buttonHeight)
           .arg(dense ? 16 : 20);
  s << QStringLiteral("QPushButton[tlRole=\"primary\"]:disabled { background: %1; color: %2; }")
           .arg(css(t.surfaceSunken), css(t.textFaint));
  // Outlined actions beside a primary one; the danger tone for deleting.
  s << QStringLiteral(
           "QPushButton[tlRole=\"outlined\"] { background: transparent; color: %1;"
           " border: 1px solid %2; border-radius: %3; min-height: %4px; padding: 0 %5px;"
           " font-weight: 600; }")
           .arg(css(t.accent), css(t.borderStrong), r(14))
           .arg(buttonHeight - 2)
           .arg(dense ? 14 : 18);
  s << QStringLiteral("QPushButton[tlRole=\"outlined\"]:hover { background: %1; }")
           .arg(css(withOpacity(t.accent, 0.08)));
  s << QStringLiteral("QPushButton[tlRole=\"outlined\"]:disabled { color: %1; }")
           .arg(css(t.textFaint));
  s << QStringLiteral(
           "QPushButton[tlRole=\"outlined\"][tlTone=\"danger\"] { color: %1;"
           " border-color: %2; }")
           .arg(css(t.danger), css(withOpacity(t.danger, 0.5)));
  // Tool buttons (history buttons) sit on the chrome.
  s << QStringLiteral(
           "QToolButton[tlRole=\"chrome-tool\"] { background: transparent; border: none;"
           " border-radius: %1; }")
           .arg(r(10));
  s << QStringLiteral("QToolButton[tlRole=\"chrome-tool\"]:hover { background: %1; }")
           .arg(css(t.chromeSelected));
  s << QStringLiteral("QToolButton[tlRole=\"chrome-tool\"]:focus { border: 2px solid %1; }")
           .arg(css(t.accent));
  // Icon buttons on pages and banners.
  s << QStringLiteral(
           "QToolButton[tlRole=\"icon\"] { background: transparent; border: none;"
           " border-radius: %1; padding: 4px; }")
           .arg(r(10));
  s << QStringLiteral("QToolButton[tlRole=\"icon\"]:hover { background: %1; }")
           .arg(css(t.surfaceHover));
  // The shell's empty state of a page whose screen this build does not have.
  s << QStringLiteral("QLabel[tlRole=\"empty-title\"] { color: %1; }").arg(css(t.text));
  s << QStringLiteral("QLabel[tlRole=\"empty-body\"] { color: %1; }").arg(css(t.textMuted));
  s << QStringLiteral("QLabel[tlRole=\"muted\"] { color: %1; }").arg(css(t.textMuted));
  // Scroll bars: 6 thick, radius 8.
  s << QStringLiteral(
           "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
           " QScrollBar:horizontal { background: transparent; height: 6px; margin: 0; }"
           " QScrollBar::handle { background: %1; border-radius: %2; min-height: 24px;"
           " min-width: 24px; }"
           " QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
           " QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
           .arg(css(t.borderStrong), r(8));
  s << QStringLiteral(
      "QScrollArea#shell-rail-scroll, QScrollArea#shell-rail-scroll > QWidget >"
      " QWidget { background: transparent; border: none; }");
  s << QStringLiteral(
           "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4;"
           " padding: 4px; } QMenu::item { padding: 6px 14px; border-radius: %5; }"
           " QMenu::item:selected { background: %6; }")
           .arg(css(t.surfaceRaised), css(t.text), css(t.border), r(14), r(10),
                css(t.surfaceHover));
  // Texts by tone (setTextTone): a text that is disabled reads as muted.
  const std::pair<const char*, QColor> tones[] = {
      {"text", t.text},       {"muted", t.textMuted}, {"faint", t.textFaint},
      {"accent", t.accent},   {"danger", t.danger},   {"warning", t.warning},
      {"success", t.success}, {"info", t.info},       {"on-accent", t.onAccent}};
  for (const auto& [tone, colour] : tones)
    s << QStringLiteral("QWidget[tlText=\"%1\"] { color: %2; background: transparent; }")
             .arg(QLatin1String(tone), css(colour));
  s << QStringLiteral("QWidget[tlText=\"text\"]:disabled { color: %1; }").arg(css(t.textMuted));
  // Segmented choices: the ends of a row are rounded ("first", "last"), a lone segment both.
  const QString seg = QStringLiteral("QPushButton[tlRole=\"segment\"]");
  s << QStringLiteral(
           "%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 0;"
           " font-weight: 600; padding: 0 14px; }"
           " %1:focus { border-color: %5; }"
           " %1:checked { background: %6; color: %7; border-color: %6; }"
           " %1:checked:focus { border-color: %3; }"
           " %1:disabled { color: %8; }")
           .arg(seg, css(t.surface), css(t.text), css(t.border), css(t.accent),
                css(t.selectedFill()), css(t.onAccent), css(t.textFaint));
  s << QStringLiteral(
           "%1[tlEdge=\"first\"], %1[tlEdge=\"only\"] { border-top-left-radius: %2;"
           " border-bottom-left-radius: %2; }"
           " %1[tlEdge=\"last\"], %1[tlEdge=\"only\"] { border-top-right-radius: %2;"
           " border-bottom-right-radius: %2; }")
           .arg(seg, r(10));
  // Chips: a rounded outline, filled while chosen.
  s << QStringLiteral(
           "QPushButton[tlRole=\"chip\"] { background: %1; border: 1px solid %2;"
           " border-radius: %3; }"
           " QPushButton[tlRole=\"chip\"]:focus { border-color: %4; }"
           " QPushButton[tlRole=\"chip\"]:checked { background: %5; border-color: %5; }"
           " QPushButton[tlRole=\"chip\"]:checked:focus { border-color: %6; }"
           " QPushButton[tlRole=\"chip\"]:disabled { border-color: %7; }")
           .arg(css(t.surface), css(t.border), r(16), css(t.accent), css(t.selectedFill()),
                css(t.text), css(t.divider));
  // One choice of a list of choices.
  s << QStringLiteral(
           "QRadioButton[tlRole=\"choice\"] { color: %1; spacing: 8px; }"
           " QRadioButton[tlRole=\"choice\"]::indicator { width: 12px; height: 12px;"
           " border-radius: 8px; border: 2px solid %2; background: %3; }"
           " QRadioButton[tlRole=\"choice\"]::indicator:checked { border: 5px solid %4;"
           " width: 6px; height: 6px; }"
           " QRadioButton[tlRole=\"choice\"]:focus { color: %4; }")
           .arg(css(t.text), css(t.textMuted), css(t.surface), css(t.accent));
  s << QStringLiteral("QFrame[tlRole=\"divider\"] { background: %1; border: none; }")
           .arg(css(t.divider));
  s << QStringLiteral("QFrame#settings-row-divider { margin: 0 20px; }");
  // Fields take their ink from the palette: a colour given here would also turn their hint into
  // that colour at half strength, which does not read.
  s << QStringLiteral(
      "QLineEdit[tlRole=\"borderless\"] { border: none; background: transparent;"
      " padding: 10px 16px; }");
  // The sections list of the settings page ("On this page", the chip bar, the jump sheet). The
  // chosen entry keeps its fill under the pointer.
  const QString nav = QStringLiteral("QPushButton[tlRole=\"nav\"]");
  s << QStringLiteral(
           "%1 { text-align: left; padding: 5px 9px; border: 1px solid transparent;"
           " border-radius: %2; background: transparent; color: %3; }"
           " %1:hover { background: %4; }"
           " %1:focus { border-color: %5; }"
           " %1[tlSelected=\"true\"] { background: %6; color: %7; }"
           " %1[tlSelected=\"true\"]:focus { border-color: %7; }")
           .arg(nav, r(10), css(t.text), css(t.surfaceHover), css(t.accent), css(t.highlight),
                css(t.onHighlight));
  const QString navChip = QStringLiteral("QPushButton[tlRole=\"nav-chip\"]");
  s << QStringLiteral(
           "%1 { padding: 4px 12px; border-radius: %2; border: 1px solid %3; background: %4;"
           " color: %5; }"
           " %1:focus { border-color: %6; }"
           " %1[tlSelected=\"true\"] { background: %7; border-color: %7; color: %8; }"
           " %1[tlSelected=\"true\"]:focus { border-color: %5; }")
           .arg(navChip, r(16), css(t.border), css(t.surface), css(t.text), css(t.accent),
                css(t.selectedFill()), css(t.onAccent));
  s << QStringLiteral(
           "QWidget#settings-section-bar { border-bottom: 1px solid %1; }"
           " QFrame#settings-bar-divider { background: %1; border: none; }"
           " QLabel#settings-contents-header { color: %2; }")
           .arg(css(t.divider), css(t.textMuted));
  // Dialogs and sheets, whole: the surface under text in the text colour; the plain buttons and
  // text fields a dialog holds itself (not those inside a sheet's own content) outlined and sunken.
  // A control given a role keeps its role's look (an attribute outweighs the dialog's type); the
  // pseudo-states here touch only border colours for the same reason.
  s << QStringLiteral("QDialog { background: %1; color: %2; }").arg(css(t.surface), css(t.text));
  s << QStringLiteral(
           "QDialog > QPushButton, QDialogButtonBox > QPushButton { background: %1; color: %2;"
           " border: 1px solid %3; border-radius: %4; padding: %5px 14px; font-weight: 600; }"
           " QDialog > QPushButton:default, QDialogButtonBox > QPushButton:default {"
           " border-color: %6; }"
           " QDialog > QPushButton:focus, QDialogButtonBox > QPushButton:focus {"
           " border-color: %2; }"
           " QDialog > QPushButton:disabled, QDialogButtonBox > QPushButton:disabled {"
           " color: %7; }")
           .arg(css(t.surface), css(t.text), css(t.borderStrong), r(10))
           .arg(dense ? 5 : 7)
           .arg(css(t.accent), css(t.textFaint));
  s << QStringLiteral(
           "QDialog > QLineEdit, QDialog > QPlainTextEdit { background: %1;"
           " border: 1px solid %2; border-radius: %3; padding: 6px 10px;"
           " selection-background-color: %4; selection-color: %5; }"
           " QDialog > QLineEdit:focus, QDialog > QPlainTextEdit:focus { border-color: %6; }")
           .arg(css(t.surfaceSunken), css(t.border), r(10), css(t.accentStrong), css(t.onAccent),
                css(t.accent));
  return s.join(QLatin1Char('\n'));
}

}  // namespace tolvara
