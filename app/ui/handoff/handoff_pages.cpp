// The hand-off sheet's pages, media and browser extension: opening the network's page or app,
// sending the post to the extension and following its fill, and saving the media.
#include "ui/handoff/handoff_sheet.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>

#include "adapters/adapter_registry.h"
#include "brand/platform_tile.h"
#include "model/platform_descriptor.h"
#include "platform/clipboard_media.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/automatic_handoff.h"
#include "state/background.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/own_style.h"
#include "theme/theme.h"
#include "ui/handoff/handoff_sheet_parts.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/badges.h"
#include "widgets/buttons.h"
#include "widgets/external_links.h"
#include "widgets/failure_text.h"
#include "widgets/media_thumb.h"
#include "widgets/status_pill.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

bool handoffIsWebPage(const QString& page) {
  return isOpenableWebAddress(page);
}

}  // namespace

// ---- Pages, media and the extension ------------------------------------------------------

void HandoffSheet::openComposer() {
  // The extension's own page only helps where the extension fills it in.
  if (extensionFills() && plan_.desktopUri) {
    openPage(QString::fromStdString(*plan_.desktopUri), false);
  } else if (plan_.intentUri) {
    openPage(QString::fromStdString(*plan_.intentUri), false);
  }
}

void HandoffSheet::openWeb() {
  if (plan_.webAddress) openPage(QString::fromStdString(*plan_.webAddress), false);
}

void HandoffSheet::openPage(const QString& page, bool automatic) {
  QPointer<HandoffSheet> self(this);
  try {
    copyText(true);
    noteFirstCopy();
    std::optional<std::string> browser;
    if (extensionFills() && services_.settingsNotifier()->state().browserOpenInFirst &&
        handoffIsWebPage(page) && bridge_) {
      browser = bridge_->firstChoice();
    }
    extension_->browser = browser;
    sendToExtension(page, automatic);
    if (!browser) return finishOpening(page, automatic, hooks_.openPage(page), false);
    // The browser's program may take seconds to start; the sheet stays usable meanwhile.
    bridge_->openInBrowser(*browser, page.toStdString(), [self, page, automatic](bool opened) {
      if (self) self->finishOpening(page, automatic, opened, true);
    });
  } catch (...) {
    if (self) {
      showToast(this,
                QStringLiteral("Could not open ") + page + QStringLiteral(": ") +
                    failureReason(std::current_exception()),
                TlIcon::error);
    }
  }
  if (self) refresh();
}

void HandoffSheet::finishOpening(const QString& page, bool automatic, bool opened, bool inBrowser) {
  QPointer<HandoffSheet> self(this);
  if (closed_) return;
  try {
    if (!opened && inBrowser) {
      extension_->browser.reset();
      sendToExtension(page, automatic);
      opened = hooks_.openPage(page);
    }
    if (!self || closed_) return;
    if (opened) {
      pageOpened_ = true;
    } else {
      showToast(this, QStringLiteral("Could not open ") + page, TlIcon::error);
      if (automatic) {
        endAutomatic(QStringLiteral("TOLVARA could not open the page, so nothing was posted "
                                    "automatically. Use the steps below."),
                     std::nullopt);
      }
    }
  } catch (...) {
    if (self) {
      showToast(this,
                QStringLiteral("Could not open ") + page + QStringLiteral(": ") +
                    failureReason(std::current_exception()),
                TlIcon::error);
    }
  }
  if (self) refresh();
}

void HandoffSheet::sendToExtension(const QString& page, bool automatic) {
  if (!bridge_ || !extensionFills() || !handoffIsWebPage(page)) return;
  BrowserJobRequest request{
      .automaticPosting = automatic,
      .quickPost = services_.settingsNotifier()->state().browserQuickPost,
      .page = page.toStdString(),
      .hosts = browserJobHosts(page.toStdString(), account_.platformId),
      .browserId = extension_->browser,
      .platformId = account_.platformId,
      .networkName = network_.toStdString(),
      .text = text_.toStdString(),
      .title = variant_.title,
      .snippets = plan_.snippets,
      .steps = plan_.desktopSteps.value_or(plan_.steps),
      .media = plan_.media,
      .details = BrowserJobDetails::fromVariant(variant_),
  };
  const auto job = bridge_->createJob(request);
  if (!job) return;
  extension_->jobId = job->id;
  extension_->jobAutomatic = automatic;
  extension_->page = page;
  extension_->last.reset();
}

void HandoffSheet::startAutomatic() {
  if (closed_) return;
  const auto target = post_.targetFor(account_.id);
  if (target && target->handoffNote) return;
  const auto accounts = services_.accounts()->state().items;
  if (!automaticPostingAppliesTo(extensionFills(), services_.settingsNotifier()->state(), account_,
                                 accounts))
    return;
  const auto page = automaticHandoffPage(plan_);
  if (!page) return;
  extension_->automaticStarted = true;
  waitForExtension(hooks_.replyWait);
  openPage(QString::fromStdString(*page), true);
}

void HandoffSheet::waitForExtension(std::chrono::milliseconds wait) {
  extension_->wait->start(wait);
}

bool HandoffSheet::automaticRunning() const {
  const auto& ext = *extension_;
  const bool posted = ext.last && (ext.last->posted == BrowserPostState::confirmed ||
                                   ext.last->posted == BrowserPostState::user);
  return ext.automaticStarted && !ext.outcome && !posted;
}

QString HandoffSheet::hostOf(const BrowserFillResult& result) const {
  const std::string host = result.page ? bareHost(*result.page) : std::string();
  return host.empty() ? QStringLiteral("the page") : QString::fromStdString(host);
}

void HandoffSheet::onJobServed(const std::string& jobId) {
  if (closed_ || !extension_->jobId || *extension_->jobId != jobId) return;
  if (automaticRunning() && !extension_->last) waitForExtension(hooks_.replyWait);
}

void HandoffSheet::onFillResult(const BrowserFillResult& result) {
  if (closed_ || !extension_->jobId || result.jobId != *extension_->jobId) return;
  if (!automaticRunning() && result.automatic == BrowserAutomaticState::otherPage &&
      result.posted == BrowserPostState::none)
    return;
  extension_->last = result;
  const int serial = ++extension_->resultSerial;
  if (extension_->jobAutomatic && !extension_->outcome) onAutomaticResult(result);
  if (result.posted == BrowserPostState::confirmed || result.posted == BrowserPostState::user) {
    QPointer<HandoffSheet> self(this);
    QTimer::singleShot(hooks_.closeDelay, this, [self, serial] {
      if (self && !self->closed_ && self->extension_->resultSerial == serial) {
        self->finish(HandoffChoice::posted);
      }
    });
  }
  refresh();
}

void HandoffSheet::onAutomaticResult(const BrowserFillResult& result) {
  const QString host = hostOf(result);
  const auto note = automaticHandoffNote(result, host.toStdString());
  const QString sentence = handoffReportSentence(result.message);
  switch (result.posted) {
    case BrowserPostState::confirmed:
    case BrowserPostState::user:
      extension_->wait->stop();
      if (bridge_) bridge_->endAutomaticPosting(result.jobId);
      return;
    case BrowserPostState::pressed:
      endAutomatic(QStringLiteral("Pressed Post on ") + host +
                       QStringLiteral(", but the page did not close the composer. Check it there; "
                                      "if the post went up, click I posted it."),
                   note);
      return;
    case BrowserPostState::none:
      break;
  }
  switch (result.automatic) {
    case BrowserAutomaticState::none:
      // An extension too old to post by itself still says how far it got with the page.
      if (result.status == BrowserFillStatus::filled) {
        endAutomatic(QStringLiteral("Filled in on ") + host +
                         QStringLiteral(", but your TOLVARA extension is older than 1.1.0 and "
                                        "does not post by itself. Post it there, or update the "
                                        "extension."),
                     note);
      } else {
        endAutomatic(QStringLiteral("Not posted automatically: not everything was filled in.") +
                         sentence + QStringLiteral(" Finish the post on ") + host +
                         QStringLiteral(", then click I posted it."),
                     note);
      }
      return;
    case BrowserAutomaticState::countdown:
      waitForExtension(hooks_.countdownWait);
      return;
    case BrowserAutomaticState::stopped:
      endAutomatic(QStringLiteral("You stopped automatic posting on ") + host +
                       QStringLiteral(", so nothing was posted. Finish the post there, then click "
                                      "I posted it."),
                   note);
      return;
    case BrowserAutomaticState::manual:
      endAutomatic(QStringLiteral("Not posted automatically.") + sentence +
                       QStringLiteral(" Finish the post on ") + host +
                       QStringLiteral(", then click I posted it."),
                   note);
      return;
    case BrowserAutomaticState::otherPage:
      return;
  }
}

void HandoffSheet::endAutomatic(const QString& message, const std::optional<std::string>& note) {
  extension_->wait->stop();
  if (extension_->jobAutomatic && extension_->jobId && bridge_) {
    bridge_->endAutomaticPosting(*extension_->jobId);
  }
  if (note) Q_EMIT noteLeft(QString::fromStdString(*note));
  extension_->outcome = message;
  refresh();
}

void HandoffSheet::saveMedia() {
  if (saving_) return;
  saving_ = true;
  refresh();
  const QString folder = handoffFolderName(hooks_.now(), network_, text_);
  std::vector<std::pair<std::string, MediaAttachment>> items;
  for (int k = 1; k <= static_cast<int>(plan_.media.size()); ++k) {
    const auto& item = plan_.media[k - 1];
    items.emplace_back(handoffMediaFileName(k, item, network_).toStdString(), item);
  }
  auto library = services_.media();
  runInBackground(
      this,
      [library, items, folder, options = hooks_.exportOptions] {
        std::vector<ExportFile> files;
        for (const auto& [name, item] : items) {
          files.push_back({name, library->read(item), item.mimeType});
        }
        return FileExport::save(folder.toStdString(), files, options);
      },
      [this](ExportResult result) {
        saving_ = false;
        savedFolder_ = QString::fromStdString(result.folder.string());
        const auto count = result.files.size();
        showToast(this,
                  QStringLiteral("Saved %1 %2 to ")
                          .arg(count)
                          .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files")) +
                      *savedFolder_,
                  TlIcon::download);
        refresh();
      },
      [this](std::exception_ptr error) {
        saving_ = false;
        showToast(this, QStringLiteral("Could not save the files: ") + failureReason(error),
                  TlIcon::error);
        refresh();
      });
}

}  // namespace tolvara
