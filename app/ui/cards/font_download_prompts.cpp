#include "ui/cards/font_download_prompts.h"

#include <QCheckBox>
#include <QDialog>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

#include "state/app_services.h"
#include "state/font_downloads.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "util/byte_size_text.h"
#include "values/future_watch.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/confirm_question.h"
#include "widgets/failure_text.h"
#include "widgets/plain_text.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

QString hostOf(const std::string& address) {
  return QUrl(qText(address)).host();
}

// Tells how a font request failed, when the screen that asked is still there: the service's own
// sentence as it is, a cancelled install not at all, anything else as "Could not …" with the
// cleaned reason (a failure nobody told of would look like a download that never ends).
void tellFontFailure(const QPointer<QWidget>& context, const std::exception_ptr& error,
                     const QString& what) {
  if (!context) return;
  try {
    std::rethrow_exception(error);
  } catch (const FontInstallCancelled&) {
  } catch (const FontDownloadException& e) {
    showToast(context, qText(e.what()), TlIcon::error);
  } catch (...) {
    showToast(context,
              QStringLiteral("Could not ") + what + QStringLiteral(": ") + failureReason(error),
              TlIcon::error);
  }
}

// The font as people know it: its family in the catalogue, never the catalogue's id.
QString fontNameFor(const FontDownloadsNotifier* fonts, const std::string& id) {
  if (fonts && fonts->state().catalog) {
    for (const auto& entry : fonts->state().catalog->entries)
      if (entry.id == id && !entry.family.empty())
        return QStringLiteral("the font ") + qText(entry.family);
  }
  return QStringLiteral("this font");
}

// Runs `then` with the finished future on the UI thread, guarded by the font notifier (which
// lives as long as the workspace), so callers hear the end even when their screen is gone.
template <typename T, typename Then>
void whenFontWorkEnds(FontDownloadsNotifier* fonts, QFuture<T> future, Then then) {
  whenFinished(std::move(future), fonts, std::move(then));
}

QDialog* fontDialog(QWidget* parent, const QString& key, const QString& title) {
  const TlColors& tl = currentTheme().tl;
  auto* dialog = new QDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setObjectName(key);
  dialog->setWindowTitle(title);
  setThemedStyleSheet(dialog, [=](const TlColors& tl) {
    return QStringLiteral("QDialog { background: %1; }").arg(hexColor(tl.surface));
  });
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  column->addWidget(makeTextLabel(title, currentTheme().text.titleLarge, tl.text, dialog));
  return dialog;
}

}  // namespace

void ensureFontDownloadConsent(QWidget* context, AppServices& services,
                               std::function<void(bool)> done) {
  const FontDownloadMode mode = services.settingsNotifier()->state().fontDownloads;
  if (mode != FontDownloadMode::ask) {
    done(mode == FontDownloadMode::on);
    return;
  }
  FontDownloadsNotifier* fonts = services.fontDownloads();
  const QString message =
      QStringLiteral(
          "TOLVARA can find free fonts in a public list and download them to this device. To do "
          "that it contacts ") +
      hostOf(fonts->endpoints().apiBase) + QStringLiteral(" and ") +
      hostOf(fonts->endpoints().filesBase) +
      QStringLiteral(
          ". They see your IP address and the font names you look up, never your posts, accounts "
          "or keys. No key or account is needed. A font stays on this device with its licence, "
          "and works with no network from then on.\n\nFonts in the list have open licences. You "
          "can turn this off any time in Settings > Data & privacy.");
  const bool allowed =
      confirmDialog(context, ConfirmQuestion{
                                 .title = QStringLiteral("Find more fonts?"),
                                 .message = message,
                                 .confirmLabel = QStringLiteral("Allow"),
                                 .cancelLabel = QStringLiteral("Not now"),
                                 .confirmKey = QStringLiteral("font-consent-allow"),
                                 .cancelKey = QStringLiteral("font-consent-not-now"),
                                 .icon = TlIcon::download,
                             });
  if (!allowed) {
    done(false);
    return;
  }
  // The settings take the new value at once (the save follows), so downloads may start now.
  fonts->setMode(FontDownloadMode::on);
  done(fonts->allowed());
}

void downloadFontWithPrompts(QWidget* context, AppServices& services, const std::string& id,
                             FontDownloaded done) {
  QPointer<QWidget> alive(context);
  FontDownloadsNotifier* fonts = services.fontDownloads();
  auto finish = [done](std::optional<CaptionFontReference> font) {
    if (done) done(std::move(font));
  };
  ensureFontDownloadConsent(context, services, [alive, fonts, id, finish](bool consented) {
    if (!consented) return finish(std::nullopt);
    whenFontWorkEnds(
        fonts, fonts->plan(id), [alive, fonts, id, finish](QFuture<FontInstallPlan> planned) {
          FontInstallPlan plan;
          try {
            plan = planned.result();
          } catch (...) {
            tellFontFailure(alive, std::current_exception(),
                            QStringLiteral("download ") + fontNameFor(fonts, id));
            return finish(std::nullopt);
          }
          const QString family = qText(plan.detail.family);
          if (plan.isLarge()) {
            if (!alive) return finish(std::nullopt);
            const QString message =
                plan.largeBytes && *plan.largeBytes > kLargeFontBytes
                    ? family +
                          QStringLiteral(" covers a large script, so this download is about ") +
                          qText(formatBytes(*plan.largeBytes)) + QStringLiteral(".")
                    : family +
                          QStringLiteral(
                              " covers a large script, so this download can be well over ") +
                          qText(formatBytes(kLargeFontBytes)) + QStringLiteral(".");
            const bool go = confirmDialog(
                alive,
                ConfirmQuestion{.title = QStringLiteral("Download ") + family + QStringLiteral("?"),
                                .message = message,
                                .confirmLabel = QStringLiteral("Download"),
                                .confirmKey = QStringLiteral("font-large-confirm")});
            if (!go) return finish(std::nullopt);
          }
          whenFontWorkEnds(
              fonts, fonts->install(plan),
              [alive, family, finish](QFuture<std::optional<DownloadedFont>> installed) {
                std::optional<DownloadedFont> font;
                try {
                  font = installed.result();
                } catch (...) {
                  tellFontFailure(alive, std::current_exception(),
                                  QStringLiteral("download ") + family);
                  return finish(std::nullopt);
                }
                if (!font) return finish(std::nullopt);
                if (alive)
                  showToast(alive, family + QStringLiteral(" is ready to use"), TlIcon::check);
                finish(captionFontOf(*font));
              });
        });
  });
}

bool canOfferFontDownload(const AppServices& services, const CaptionFontReference& font) {
  return font.source.has_value() &&
         services.settingsNotifier()->state().fontDownloads != FontDownloadMode::off;
}

QString fontDownloadLabel(const CaptionFontReference& font) {
  QString label = QStringLiteral("Download ") + qText(font.family);
  if (font.source && font.source->bytes)
    label += QStringLiteral(" (") + qText(formatBytes(*font.source->bytes)) + QStringLiteral(")");
  return label;
}

MissingFontDownloadButton::MissingFontDownloadButton(AppServices& services,
                                                     CaptionFontReference font, QWidget* parent)
    : QWidget(parent), services_(services), font_(std::move(font)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 0);
  button_ = makeOutlinedButton(QString(), TlIcon::download, this);
  button_->setObjectName(QStringLiteral("font-missing-download"));
  button_->setIconSize(QSize(18, 18));
  row->addWidget(button_);
  row->addStretch(1);
  connect(button_, &QPushButton::clicked, this, [this] {
    if (font_.source) downloadFontWithPrompts(this, services_, font_.source->id);
  });
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this,
          &MissingFontDownloadButton::refresh);
  connect(services_.fontDownloads(), &FontDownloadsNotifier::changed, this,
          &MissingFontDownloadButton::refresh);
  refresh();
}

void MissingFontDownloadButton::refresh() {
  const bool offered = canOfferFontDownload(services_, font_);
  setVisible(offered);
  if (!offered) return;
  const bool busy = services_.fontDownloads()->state().installs.contains(font_.source->id);
  const QString label =
      busy ? QStringLiteral("Downloading ") + qText(font_.family) + QStringLiteral("…")
           : fontDownloadLabel(font_);
  button_->setText(button_->fontMetrics().elidedText(label, Qt::ElideRight, 420));
  button_->setToolTip(label);
  button_->setEnabled(!busy);
}

void showFontLicenseDialog(QWidget* context, AppServices& services, const DownloadedFont& font) {
  QPointer<QWidget> alive(context);
  FontDownloadsNotifier* fonts = services.fontDownloads();
  whenFontWorkEnds(
      fonts, fonts->licenseOf(font), [alive, font](QFuture<std::optional<std::string>> read) {
        if (!alive) return;
        std::optional<std::string> text;
        try {
          text = read.result();
        } catch (...) {  // an unreadable licence reads as none
        }
        std::unique_ptr<QDialog> dialog(fontDialog(
            alive, QStringLiteral("font-licence-dialog"),
            qText(font.family) + QStringLiteral(": ") + qText(fontLicenseLabel(font.license))));
        auto* body = new QPlainTextEdit(dialog.get());
        body->setObjectName(QStringLiteral("font-licence-text"));
        body->setReadOnly(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        body->setPlainText(text ? qText(*text)
                                : QStringLiteral("The licence text could not be read."));
        body->setFixedWidth(480);
        body->setMinimumHeight(320);
        setThemedStyleSheet(body, [=](const TlColors& tl) {
          return QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; }")
              .arg(hexColor(tl.surfaceSunken), hexColor(tl.text));
        });
        auto* close = makeTextButton(QStringLiteral("Close"), std::nullopt, dialog.get());
        close->setObjectName(QStringLiteral("font-licence-close"));
        QObject::connect(close, &QPushButton::clicked, dialog.get(), &QDialog::accept);
        auto* column = static_cast<QVBoxLayout*>(dialog->layout());
        column->addWidget(body);
        column->addWidget(close, 0, Qt::AlignRight);
        dialog->exec();
      });
}

namespace {

// The weights ticked in the more-weights dialog; nothing when it was cancelled.
std::optional<std::vector<int>> chooseFontWeights(QWidget* parent, const QString& family,
                                                  const std::vector<int>& missing) {
  std::unique_ptr<QDialog> dialog(fontDialog(parent, QStringLiteral("font-weights-dialog"),
                                             QStringLiteral("More weights of ") + family));
  auto* list = new QWidget(dialog.get());
  list->setFixedWidth(320);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  auto chosen = std::make_shared<std::set<int>>();
  auto* add = makeFilledButton(QStringLiteral("Download"), std::nullopt, dialog.get());
  add->setObjectName(QStringLiteral("font-weights-add"));
  add->setEnabled(false);
  for (const int weight : missing) {
    auto* box = new QCheckBox(QString::number(weight), list);
    box->setObjectName(QStringLiteral("font-weight-") + QString::number(weight));
    setTextTone(box, TextTone::text);
    QObject::connect(box, &QCheckBox::toggled, add, [chosen, add, weight](bool on) {
      if (on)
        chosen->insert(weight);
      else
        chosen->erase(weight);
      add->setEnabled(!chosen->empty());
    });
    rows->addWidget(box);
  }
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, dialog.get());
  cancel->setObjectName(QStringLiteral("font-weights-cancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  auto* column = static_cast<QVBoxLayout*>(dialog->layout());
  column->addWidget(list);
  column->addLayout(buttons);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return std::vector<int>(chosen->begin(), chosen->end());
}

}  // namespace

void showAddFontWeightsDialog(QWidget* context, AppServices& services, const DownloadedFont& font) {
  QPointer<QWidget> alive(context);
  FontDownloadsNotifier* fonts = services.fontDownloads();
  const QString family = qText(font.family);
  whenFontWorkEnds(
      fonts, fonts->detail(font.id),
      [alive, fonts, font, family](QFuture<FontFamilyDetail> described) {
        FontFamilyDetail detail;
        try {
          detail = described.result();
        } catch (...) {
          tellFontFailure(alive, std::current_exception(),
                          QStringLiteral("look up the weights of ") + family);
          return;
        }
        if (!alive) return;
        const std::vector<int> have = font.weights();
        std::vector<int> missing;
        for (const int weight : detail.weights)
          if (std::find(have.begin(), have.end(), weight) == have.end()) missing.push_back(weight);
        if (missing.empty()) {
          showToast(alive, family + QStringLiteral(" has no more weights"), TlIcon::info);
          return;
        }
        const std::optional<std::vector<int>> chosen = chooseFontWeights(alive, family, missing);
        if (!chosen || chosen->empty()) return;
        whenFontWorkEnds(fonts, fonts->addWeights(font, detail, *chosen),
                         [alive, family](QFuture<std::optional<DownloadedFont>> added) {
                           std::optional<DownloadedFont> font;
                           try {
                             font = added.result();
                           } catch (...) {
                             tellFontFailure(alive, std::current_exception(),
                                             QStringLiteral("add weights to ") + family);
                             return;
                           }
                           if (font && alive)
                             showToast(alive, family + QStringLiteral(" has more weights now"),
                                       TlIcon::check);
                         });
      });
}

}  // namespace tolvara
