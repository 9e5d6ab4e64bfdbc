// The small documents made by real tools that the readers' tests read, kept in fixtures/.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tolvara::testing_support {

// The bytes of the fixture `name`; empty (and a test failure) when it cannot be read.
inline QByteArray fixtureBytes(const char* name) {
  QFile file(QString::fromUtf8(TOLVARA_DOCUMENT_FIXTURES) + QLatin1Char('/') +
             QString::fromUtf8(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

}  // namespace tolvara::testing_support
