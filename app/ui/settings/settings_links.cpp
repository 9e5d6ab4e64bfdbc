#include "ui/settings/settings_links.h"

#include <QLabel>
#include <QUrlQuery>

namespace tolvara {

QString settingsSectionLocation(const QString& sectionTitle) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("section"), sectionTitle);
  return QStringLiteral("/settings?") + query.toString(QUrl::FullyEncoded);
}

void linkSettingsPointer(QLabel* label, const QString& sectionTitle,
                         std::function<void(const QString& location)> go) {
  const QString pointer = QStringLiteral("Settings > ") + sectionTitle;
  const QString text = label->text();
  const int at = text.indexOf(pointer);
  if (at < 0) return;
  const QString location = settingsSectionLocation(sectionTitle);
  // The link takes the palette's link colour, which follows the theme.
  const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                           .arg(location.toHtmlEscaped(), pointer.toHtmlEscaped());
  label->setTextFormat(Qt::RichText);
  label->setText(text.left(at).toHtmlEscaped() + link +
                 text.mid(at + pointer.size()).toHtmlEscaped());
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setOpenExternalLinks(false);
  QObject::connect(label, &QLabel::linkActivated, label, [go = std::move(go)](const QString& href) {
    if (go) go(href);
  });
}

}  // namespace tolvara
