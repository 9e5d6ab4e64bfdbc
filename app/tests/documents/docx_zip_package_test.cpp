// The limits of the in-memory ZIP reader under Word packages: per part, per package, and the
// number of parts.
#include <gtest/gtest.h>

#include "documents/docx_test_package.h"
#include "documents/zip_package.h"

namespace tolvara {
namespace {

using testing_support::zipPackage;

ZipPackageError::Kind openFailure(const std::string& bytes, ZipLimits limits) {
  try {
    ZipPackage package(bytes, limits);
  } catch (const ZipPackageError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "opened";
  return ZipPackageError::Kind::notZip;
}

TEST(ZipPackage, ReadsFilesByFullNameAndSkipsFolders) {
  const std::string bytes =
      zipPackage({{"word/document.xml", "<d/>"}, {"word/media/", ""}, {"word/empty", ""}});
  ZipPackage package(bytes);
  EXPECT_EQ(package.read("word/document.xml"), "<d/>");
  EXPECT_EQ(package.read("word/empty"), "");
  EXPECT_FALSE(package.contains("word/media/"));
  EXPECT_EQ(package.read("document.xml"), std::nullopt);
}

TEST(ZipPackage, LimitsHold) {
  const std::string bytes = zipPackage({{"a", std::string(600, 'a')},
                                        {"b", std::string(600, 'b')},
                                        {"big", std::string(5000, 'c')}});
  {
    // A part over the per-part limit reads as absent, the others still read.
    ZipPackage package(bytes, {.maxEntries = 10, .maxEntryBytes = 1000, .maxTotalBytes = 1 << 20});
    EXPECT_EQ(package.read("big"), std::nullopt);
    EXPECT_EQ(package.read("a")->size(), 600u);
  }
  {
    // The total counts every read: the second part overdraws it.
    ZipPackage package(bytes, {.maxEntries = 10, .maxEntryBytes = 1000, .maxTotalBytes = 1000});
    EXPECT_EQ(package.read("a")->size(), 600u);
    try {
      (void)package.read("b");
      ADD_FAILURE() << "read beyond the total";
    } catch (const ZipPackageError& e) {
      EXPECT_EQ(e.kind(), ZipPackageError::Kind::tooLarge);
    }
  }
  EXPECT_EQ(openFailure(bytes, {.maxEntries = 2}), ZipPackageError::Kind::tooManyEntries);
  EXPECT_EQ(openFailure("PK\x03\x04 not really", {}), ZipPackageError::Kind::notZip);
}

}  // namespace
}  // namespace tolvara
