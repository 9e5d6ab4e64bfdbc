#include "ui/settings/licenses_dialog.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <exception>

#include "theme/theme.h"
#include "widgets/buttons.h"

namespace tolvara {

namespace {

QString packagesLine(const LicenseEntry& entry) {
  QStringList names;
  for (const auto& name : entry.packages) names << QString::fromStdString(name);
  return names.join(QStringLiteral(", "));
}

}  // namespace

LicensesDialog::LicensesDialog(std::vector<LicenseEntry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
  setObjectName(QStringLiteral("licenses-dialog"));
  setWindowTitle(QStringLiteral("Licenses"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  auto* panes = new QHBoxLayout;
  panes->setSpacing(12);
  packages_ = new QListWidget(this);
  packages_->setObjectName(QStringLiteral("licenses-packages"));
  packages_->setMaximumWidth(260);
  for (const auto& entry : entries_) packages_->addItem(packagesLine(entry));
  panes->addWidget(packages_);
  // Licence files are plain text whose line breaks matter; never read as markup.
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("licenses-text"));
  text_->setReadOnly(true);
  text_->setFont(monoFont(11.5));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  panes->addWidget(text_, 1);
  column->addLayout(panes, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* close = makeFilledButton(QStringLiteral("Close"), std::nullopt, this);
  close->setObjectName(QStringLiteral("licenses-close"));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(packages_, &QListWidget::currentRowChanged, this, &LicensesDialog::showEntry);
  if (!entries_.empty()) packages_->setCurrentRow(0);
  QSize size(860, 600);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize() * 0.9);
  resize(size);
}

void LicensesDialog::showEntry(int row) {
  if (row < 0 || row >= static_cast<int>(entries_.size())) {
    text_->clear();
    return;
  }
  try {
    text_->setPlainText(QString::fromStdString(entries_[static_cast<std::size_t>(row)].text()));
  } catch (const std::exception& error) {
    text_->setPlainText(QStringLiteral("Could not read this licence: ") +
                        QString::fromUtf8(error.what()));
  }
}

}  // namespace tolvara
