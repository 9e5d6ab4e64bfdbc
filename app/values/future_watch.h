// Runs a callback on the UI thread once a future has finished, while a context object lives. A
// QFuture keeps only one continuation (a second `then` replaces the first), so a future that
// several callers share (an installed-font scan, a font load) is watched this way instead.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <utility>

namespace tolvara {

// `done` gets the finished future (its result or its error), unless `context` is gone by then.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject* context, Done done) {
  auto* watcher = new QFutureWatcher<T>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, done = std::move(done)]() mutable {
                     watcher->deleteLater();
                     done(watcher->future());
                   });
  watcher->setFuture(std::move(future));
}

}  // namespace tolvara
