#include "ui/sign_ins/sign_in_address_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/surfaces.h"

namespace tolvara {

void addSignInAddress(PromptSheet* sheet, const QString& address) {
  auto* well = new TlWell(false, sheet);
  auto* wellRow = new QHBoxLayout(well);
  wellRow->setContentsMargins(12, 12, 8, 12);
  // Plain text: the address comes from the network's sign-in.
  auto* shown = new QLabel(address, well);
  shown->setObjectName(QStringLiteral("sign-in-address"));
  shown->setTextFormat(Qt::PlainText);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  shown->setWordWrap(true);
  shown->setFont(monoFont(13));
  setTextTone(shown, TextTone::text);
  wellRow->addWidget(shown, 1);
  auto* copy = new ToolButton(TlIcon::document, QStringLiteral("Copy"), 30, well);
  copy->setObjectName(QStringLiteral("sign-in-address-copy"));
  wellRow->addWidget(copy, 0, Qt::AlignTop);
  sheet->column()->addWidget(well);
  sheet->column()->addSpacing(8);
  auto* copied = sheet->addText(QString(), true, QStringLiteral("sign-in-address-copied"));
  QObject::connect(copy, &QAbstractButton::clicked, copied, [address, copied] {
    QGuiApplication::clipboard()->setText(address);
    copied->setText(QStringLiteral("Address copied"));
  });
}

SignInAddressDialog::SignInAddressDialog(QWidget* context, const QString& address,
                                         std::function<void()> cancel)
    : PromptSheet(context, QStringLiteral("sign-in-address"), 528), cancel_(std::move(cancel)) {
  setWindowTitle(QStringLiteral("Open the sign-in page"));
  addTitle(QStringLiteral("Open the sign-in page"), QStringLiteral("sign-in-address-title"));
  column()->addSpacing(16);
  addText(
      QStringLiteral("No browser opened on this computer. Copy this address into your "
                     "browser and approve there; TOLVARA is waiting for the answer."));
  column()->addSpacing(8);
  addSignInAddress(this, address);
  column()->addSpacing(12);

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancelButton = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancelButton->setObjectName(QStringLiteral("sign-in-address-cancel"));
  connect(cancelButton, &QPushButton::clicked, this, &SignInAddressDialog::reject);
  row->addWidget(cancelButton);
  column()->addLayout(row);
}

void SignInAddressDialog::finish() {
  cancel_ = nullptr;
  QDialog::accept();
}

void SignInAddressDialog::reject() {
  if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  QDialog::reject();
}

QPointer<SignInAddressDialog> showSignInAddressDialog(QWidget* context, const QString& address,
                                                      std::function<void()> cancel) {
  auto* dialog = new SignInAddressDialog(context, address, std::move(cancel));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace tolvara
