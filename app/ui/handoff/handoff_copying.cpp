// The hand-off sheet's copying: the text, the snippets and the photos, one after another, and
// where the user goes next.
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

using namespace handoff_sheet_parts;  // the sheet's shared key names

// ---- Copying -----------------------------------------------------------------------------

int HandoffSheet::itemIndexOf(HandoffPasteKind kind, int index) const {
  for (int i = 0; i < static_cast<int>(pasteItems_.size()); ++i) {
    if (pasteItems_[i].kind == kind && pasteItems_[i].index == index) return i;
  }
  return -1;
}

void HandoffSheet::markCopied(int itemIndex) {
  if (itemIndex < 0) return;
  lastCopied_ = itemIndex;
  copiedAny_ = true;
}

void HandoffSheet::copyText(bool quiet) {
  bool copied = false;
  if (plan_.html && !plan_.html->empty()) {
    copied = ClipboardMedia::copyHtml(QString::fromStdString(*plan_.html), text_);
  }
  if (!copied) QGuiApplication::clipboard()->setText(text_);
  textCopied_ = true;
  if (!text_.isEmpty()) {
    if (nextItem_ == 0) nextItem_ = 1;
    markCopied(0);
  }
  if (!quiet) {
    showToast(this, QStringLiteral("Text copied. Paste it when the composer opens."),
              TlIcon::check);
  }
  refresh();
}

bool HandoffSheet::copySnippet(int index, bool quiet) {
  if (index < 0 || index >= static_cast<int>(plan_.snippets.size())) return false;
  const auto& snippet = plan_.snippets[index];
  QGuiApplication::clipboard()->setText(QString::fromStdString(snippet.text));
  copiedSnippets_.insert(index);
  markCopied(itemIndexOf(HandoffPasteKind::snippet, index));
  if (!quiet) {
    showToast(this,
              QString::fromStdString(snippet.label) + QStringLiteral(" copied. Press ") +
                  kHandoffPasteKeys + QStringLiteral("."),
              TlIcon::check);
  }
  return true;
}

bool HandoffSheet::copyPhoto(int index, bool quiet) {
  bool copied = false;
  if (const auto bytes = photoBytes_.find(index); bytes != photoBytes_.end()) {
    copied = ClipboardMedia::copyImage(bytes->second, QString::fromStdString(photos_[index].path));
  }
  if (copied) {
    copiedPhotos_.insert(index);
    markCopied(itemIndexOf(HandoffPasteKind::photo, index));
  }
  if (!quiet) {
    if (copied) {
      showToast(this,
                QStringLiteral("Photo copied. Press ") + kHandoffPasteKeys +
                    QStringLiteral(" in the composer."),
                TlIcon::check);
    } else {
      showToast(this,
                QStringLiteral("Could not copy the photo. Use Save media to Downloads and drag "
                               "it in."),
                TlIcon::error);
    }
  }
  return copied;
}

bool HandoffSheet::copyItem(int index, bool quiet) {
  const auto& item = pasteItems_[index];
  switch (item.kind) {
    case HandoffPasteKind::text:
      copyText(quiet);
      return true;
    case HandoffPasteKind::snippet:
      return copySnippet(item.index, quiet);
    case HandoffPasteKind::photo:
      return copyPhoto(item.index, quiet);
  }
  return false;
}

void HandoffSheet::copyNext() {
  const int count = static_cast<int>(pasteItems_.size());
  if (count == 0) return;
  const int index = nextItem_ % count;
  copyItem(index, false);
  nextItem_ = index + 1;
  markCopied(index);
  refresh();
}

void HandoffSheet::noteFirstCopy() {
  if (advancesOnReturn() && !text_.isEmpty() && notice_.isEmpty()) {
    notice_ = QStringLiteral("Text copied. Press ") + kHandoffPasteKeys +
              QStringLiteral(", then come back here: the next part is copied for you.");
  }
}

void HandoffSheet::applicationStateChanged(AppLifecycleState state) {
  if (closed_ || !advancesOnReturn()) return;
  if (state != AppLifecycleState::resumed) {
    if (copiedAny_) away_ = true;
    return;
  }
  if (away_) {
    away_ = false;
    advance();
  }
}

void HandoffSheet::advance() {
  const int count = static_cast<int>(pasteItems_.size());
  QStringList sentences;
  for (int index = lastCopied_ + 1; index < count; ++index) {
    const bool ok = copyItem(index, true);
    nextItem_ = index + 1;
    lastCopied_ = index;
    if (ok) {
      sentences << pasteItems_[index].label + QStringLiteral(" copied. Press ") +
                       kHandoffPasteKeys + QStringLiteral(".");
      notice_ = sentences.join(QLatin1Char(' '));
      refresh();
      return;
    }
    sentences << pasteItems_[index].label +
                     QStringLiteral(" could not be copied here, so it was skipped.");
  }
  copiedAny_ = false;
  sentences << QStringLiteral("That was the last part: everything has been copied.");
  notice_ = sentences.join(QLatin1Char(' '));
  refresh();
}

}  // namespace tolvara
