// Makes a thread from a document fixture as the document button does: its import dialog reads
// the file, and "Make a thread" is pressed once it can be.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/wait_until.h"
#include "ui/compose/document_import.h"

namespace tolvara::testing_support {

// True once `taken` says the composer holds the thread (the dialog may come after the call
// returns, so the wait is here, while the button is still watched for).
[[nodiscard]] inline bool makeThreadFromFixture(QWidget* screen, AppServices& services,
                                                const char* file,
                                                const std::function<bool()>& taken) {
  const QString path =
      QString::fromUtf8(TOLVARA_DOCUMENT_FIXTURES) + QLatin1Char('/') + QString::fromUtf8(file);
  QTimer maker;
  maker.setInterval(10);
  QObject::connect(&maker, &QTimer::timeout, [&maker] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != "document-import-frame") return;
    auto* make = dialog->findChild<QPushButton*>("document-import-make");
    if (!make || !make->isEnabled()) return;
    maker.stop();
    QTest::mouseClick(make, Qt::LeftButton);
  });
  maker.start();
  DocumentImportHooks hooks;
  hooks.confirm = [](QWidget*, const QString&, const QString&, const QString&) { return true; };
  importDocumentFileAsThread(screen, services, path, hooks);
  return waitUntil(taken);
}

}  // namespace tolvara::testing_support
