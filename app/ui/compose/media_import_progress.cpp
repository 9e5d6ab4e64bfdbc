#include "ui/compose/media_import_progress.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "state/composer/media_imports.h"
#include "util/byte_size_text.h"
#include "widgets/buttons.h"

namespace tolvara {

MediaImportProgress::MediaImportProgress(MediaImports& imports, QWidget* parent)
    : QWidget(parent),
      imports_(imports),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(makeTextButton(QStringLiteral("Cancel"), std::nullopt, this)) {
  setObjectName(QStringLiteral("media-import-progress"));
  label_->setObjectName(QStringLiteral("media-import-label"));
  bar_->setObjectName(QStringLiteral("media-import-bar"));
  cancel_->setObjectName(QStringLiteral("media-import-cancel"));
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setMaximumHeight(6);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->addWidget(label_, 1);
  row->addWidget(cancel_);
  column->addLayout(row);
  column->addWidget(bar_);
  connect(cancel_, &QPushButton::clicked, &imports_, &MediaImports::cancelAll);
  connect(&imports_, &MediaImports::changed, this, &MediaImportProgress::refresh);
  refresh();
}

void MediaImportProgress::refresh() {
  const auto progress = imports_.progress();
  // A copy of unknown length (a pipe, a device) may take as long as a large one.
  setVisible(imports_.busy() && (progress.total >= kShownFromBytes || progress.total == 0));
  if (!imports_.busy()) return;
  const auto size = [](std::uint64_t bytes) {
    return QString::fromStdString(formatFileSize(static_cast<std::int64_t>(bytes)));
  };
  QString text =
      QStringLiteral("Copying ") + progress.fileName + QStringLiteral("… ") + size(progress.copied);
  if (progress.total > 0) text += QStringLiteral(" of ") + size(progress.total);
  label_->setText(text);
  bar_->setValue(progress.total == 0 ? 0
                                     : static_cast<int>(progress.copied * 1000 / progress.total));
}

}  // namespace tolvara
