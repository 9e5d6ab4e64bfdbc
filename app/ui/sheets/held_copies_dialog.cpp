#include "ui/sheets/held_copies_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "state/composer/post_actions.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"

namespace tolvara {

QString heldCopiesTitle(const HeldCopiesException& held) {
  QStringList list;
  for (const auto& n : held.names) list << QString::fromStdString(n);
  return QStringLiteral("Still scheduled on ") + list.join(QStringLiteral(", "));
}

bool guardHeldCopies(QWidget* context, std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const HeldCopiesException& held) {
    if (context) showHeldCopiesDialog(context, held);
    return true;
  } catch (...) {
    return false;
  }
}

QDialog* showHeldCopiesDialog(QWidget* context, const HeldCopiesException& held,
                              std::function<void()> closed) {
  const TlColors& tl = currentTheme().tl;
  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("held-copies-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  const QString title = heldCopiesTitle(held);
  dialog->setWindowTitle(title);
  setThemedStyleSheet(dialog, [=](const TlColors& tl) {
    return QStringLiteral("QDialog { background: %1; }").arg(hexColor(tl.surface));
  });
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(dialog);
  icon->setPixmap(iconPixmap(TlIcon::warning, 22, tl.warning));
  head->addWidget(icon);
  auto* heading = new QLabel(title, dialog);
  heading->setObjectName(QStringLiteral("held-copies-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  setThemedStyleSheet(heading, [=](const TlColors& tl) {
    return QStringLiteral("font-size: 20px; font-weight: 700; color: %1;").arg(hexColor(tl.text));
  });
  head->addWidget(heading, 1);
  column->addLayout(head);
  auto* body = new QLabel(QString::fromStdString(held.what()), dialog);
  body->setObjectName(QStringLiteral("held-copies-message"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setMaximumWidth(420);
  setTextTone(body, TextTone::muted);
  column->addWidget(body);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName(QStringLiteral("held-copies-ok"));
  ok->setProperty("tlRole", QStringLiteral("primary"));
  row->addWidget(ok);
  column->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  if (closed) QObject::connect(dialog, &QDialog::finished, dialog, [closed](int) { closed(); });
  dialog->open();
  return dialog;
}

}  // namespace tolvara
