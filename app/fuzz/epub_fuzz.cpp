// EPUB books as users pick them: damaged, hostile or huge packages end in a DocumentReadException
// with a sentence for the user, never in any other failure.
#include <cstdint>
#include <cstdio>

#include "documents/epub_reader.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    const auto document = tolvara::readEpub(bytes);
    FUZZ_CHECK(!document.pageCount);
    FUZZ_CHECK(document.warnings.size() <= 3);
  } catch (const tolvara::DocumentReadException& e) {
    if (!e.message().starts_with("This EPUB file ")) std::fprintf(stderr, "%s\n", e.what());
    FUZZ_CHECK(e.message().starts_with("This EPUB file ") && e.message().ends_with("."));
  }
  return 0;
}
