// "Updates" and "About": whether TOLVARA looks for a newer version (it never installs one), and
// what this copy is.
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "brand/tolvara_mark.h"
#include "platform/update_check.h"
#include "state/app_services.h"
#include "state/update_checks.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/settings/licenses_dialog.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/time_formatting.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

class UpdateSection : public SettingsPageSection {
 public:
  explicit UpdateSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Updates"), TlIcon::download,
                            QStringLiteral("TOLVARA never installs anything by itself.")) {
    connect(ctx_.services.updateCheck(), &UpdateCheckNotifier::changed, this,
            &SettingsPageSection::refresh);
  }

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();
    UpdateCheckNotifier* updates = ctx_.services.updateCheck();
    auto* automatic = new SettingSwitch(
        QStringLiteral("Check for updates automatically"),
        QStringLiteral("At most once a day, at a random time while TOLVARA runs. ") +
            updateCheckExplanation(),
        s.updateCheck == UpdateCheckMode::automatic, [updates](bool on) {
          updates->setMode(on ? UpdateCheckMode::automatic : UpdateCheckMode::off);
        });
    automatic->setObjectName(QStringLiteral("updateCheck"));
    addRow(automatic);

    const auto available = updates->state().available();
    const QString title =
        available ? QStringLiteral("TOLVARA ") + QString::fromStdString(available->version) +
                        QStringLiteral(" is available")
                  : QStringLiteral("Version ") +
                        QString::fromUtf8(kRunningVersion.data(),
                                          static_cast<int>(kRunningVersion.size()));
    const QString help = s.updateCheckedAt
                             ? QStringLiteral("Last checked ") +
                                   TimeFormatting::from(s).moment(toDateTime(*s.updateCheckedAt)) +
                                   QStringLiteral(".")
                             : QStringLiteral("Never checked.");
    auto* version = new SettingRow(title, help);
    version->setObjectName(QStringLiteral("update-version"));
    auto* buttons = new QWidget(version);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    if (available) {
      auto* download = makeFilledButton(QStringLiteral("Download"), TlIcon::download);
      download->setObjectName(QStringLiteral("update-download"));
      connect(download, &QPushButton::clicked, this, [this] {
        ctx_.openWebPage(downloadPageAddress());
      });
      row->addWidget(download);
    }
    const bool checking = updates->state().checking;
    auto* check = makeOutlinedButton(checking ? QStringLiteral("Checking\u2026")
                                              : QStringLiteral("Check now"));
    check->setObjectName(QStringLiteral("update-check-now"));
    check->setEnabled(!checking);
    QPointer<UpdateSection> self(this);
    connect(check, &QPushButton::clicked, this, [self, updates] {
      updates->checkNow([self](std::optional<LatestRelease> release, std::optional<QString> error) {
        if (!self) return;
        if (error) {
          showToast(self, QStringLiteral("Could not check for updates: ") + *error, TlIcon::error);
          return;
        }
        if (release && release->isNewerThan())
          showToast(self,
                    QStringLiteral("TOLVARA ") + QString::fromStdString(release->version) +
                        QStringLiteral(" is available"),
                    TlIcon::info);
        else
          showToast(self, QStringLiteral("TOLVARA is up to date"), TlIcon::check);
      });
    });
    row->addWidget(check);
    row->addStretch(1);
    version->setUnder(buttons);
    addRow(version);
  }
};

class AboutSection : public SettingsPageSection {
 public:
  explicit AboutSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("About"), TlIcon::info) {}

 protected:
  bool needsRebuild(const AppSettings&, const AppSettings&) const override { return false; }

  void build() override {
    const TlColors& tl = currentTheme().tl;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("about"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(new TolvaraWordmark(40, false, box), 0, Qt::AlignLeft);
    auto* version = new QLabel(
        QStringLiteral("Version ") +
            QString::fromUtf8(kRunningVersion.data(), static_cast<int>(kRunningVersion.size())) +
            QStringLiteral(" \u00b7 Linux"),
        box);
    version->setObjectName(QStringLiteral("about-version"));
    version->setFont(monoFont(12.5));
    setTextColour(version, tl.text);
    column->addWidget(version);
    auto* links = new QWidget(box);
    auto* flow = new FlowLayout(links, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // A web page, a guide bundled with the application (its asset name ends in ".md"), or the
    // licence page.
    const std::vector<std::tuple<QString, QString, TlIcon, QString>> pages{
        {QStringLiteral("about-source"), QStringLiteral("Source code"), TlIcon::document,
         QStringLiteral("https://tolvara.app/source")},
        {QStringLiteral("about-platforms"), QStringLiteral("Platform guide"), TlIcon::info,
         QStringLiteral("platforms.md")},
        {QStringLiteral("about-report"), QStringLiteral("Report a problem"), TlIcon::warning,
         QStringLiteral("https://tolvara.app/issues")},
        {QStringLiteral("about-terms"), QStringLiteral("Terms of service"), TlIcon::document,
         QStringLiteral("https://tolvara.app/terms")},
        {QStringLiteral("about-privacy"), QStringLiteral("Privacy policy"), TlIcon::lock,
         QStringLiteral("https://tolvara.app/privacy")},
        {QStringLiteral("about-licenses"), QStringLiteral("Licenses"), TlIcon::document,
         QStringLiteral("licenses")}};
    for (const auto& [key, label, icon, target] : pages) {
      auto* button = makeOutlinedButton(label, icon);
      button->setObjectName(key);
      const QString to = target;
      connect(button, &QPushButton::clicked, this, [this, to] {
        if (to == QStringLiteral("licenses")) {
          auto* dialog = new LicensesDialog(registeredLicenses(), window());
          dialog->setAttribute(Qt::WA_DeleteOnClose);
          dialog->open();
        } else if (to.endsWith(QStringLiteral(".md"))) {
          ctx_.openGuide(this, to.chopped(3), to);
        } else {
          ctx_.openWebPage(to);
        }
      });
      flow->addWidget(button);
    }
    column->addWidget(links);
    auto* credits = new QLabel(QStringLiteral("Credits"), box);
    credits->setFont(currentTheme().text.titleSmall.font());
    setTextColour(credits, tl.text);
    column->addWidget(credits);
    auto* text = new QLabel(
        QStringLiteral("Fonts: Inter, Bricolage Grotesque, JetBrains Mono and TikTok Sans (SIL "
                       "Open Font License). Platform logos: Font Awesome Brands (CC BY 4.0); "
                       "trademarks belong to their owners. Icons: Material Symbols (Apache 2.0). "
                       "Symbols, text styles and search words: the Unicode Character Database "
                       "and Unicode CLDR (Unicode License v3). Kaomoji: written for TOLVARA."),
        box);
    text->setWordWrap(true);
    text->setFont(currentTheme().text.bodySmall.font());
    setTextColour(text, tl.textMuted);
    column->addWidget(text);
    addRow(box);
  }
};

}  // namespace

SettingsPageSection* makeUpdateSection(SettingsContext& c) {
  return new UpdateSection(c);
}
SettingsPageSection* makeAboutSection(SettingsContext& c) {
  return new AboutSection(c);
}

}  // namespace tolvara
