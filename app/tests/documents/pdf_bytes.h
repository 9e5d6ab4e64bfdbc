// Small PDF files written in code, for tests and the reading benchmark: objects numbered from 1
// (the first is the catalogue) with a correct cross-reference table.
#pragma once

#include <QByteArray>

#include <vector>

namespace tolvara::testing_support {

inline QByteArray pdfStream(const QByteArray& dictionary, const QByteArray& content) {
  return "<< " + dictionary + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" +
         content + "\nendstream";
}

inline QByteArray pdfOf(const std::vector<QByteArray>& objects) {
  QByteArray out = "%PDF-1.7\n";
  std::vector<qsizetype> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out +=
        QByteArray::number(static_cast<qulonglong>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) +
         "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) {
    out +=
        QByteArray::number(static_cast<qlonglong>(offset)).rightJustified(10, '0') + " 00000 n \n";
  }
  out += "trailer\n<< /Root 1 0 R /Size " +
         QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) + " >>\nstartxref\n" +
         QByteArray::number(static_cast<qlonglong>(xref)) + "\n%%EOF\n";
  return out;
}

}  // namespace tolvara::testing_support
