// The route table: which page a location shows, in which branch, with which parameters.
#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "ui/shell/app_section.h"

namespace tolvara {

enum class RouteName {
  compose,
  queue,
  activity,
  postDetail,
  accounts,
  addAccount,
  signIns,
  settings
};

struct RouteMatch {
  RouteName route;
  AppSection section;
  QString location;                    // as asked for, path and query
  QString path;                        // without the query
  QMap<QString, QString> pathParams;   // "id" of a post detail
  QMap<QString, QString> queryParams;  // the location's query, as a map
  bool branchRoot = true;              // the first page of its branch
  QString parentLocation() const { return sectionInfo(section).location; }
};

std::optional<RouteMatch> matchRoute(const QString& location);
// The entry the history keeps for a location: "/compose" drops its "post" query, so opening
// posts in the composer one after another does not fill the history.
QString historyLocationOf(const QString& location);
QString routeKey(RouteName route);

inline const QString& initialLocation() {
  static const QString location = QStringLiteral("/compose");
  return location;
}

}  // namespace tolvara
