#include "documents/epub_reader.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "documents/html_reader.h"
#include "documents/zip_package.h"
#include "util/ascii.h"
#include "util/percent_encoding.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

const char* const kEpubTooLarge = "This EPUB file is too large to read.";

// The reading library's words, made a complete sentence for the user.
DocumentReadException damaged(const char* detail) {
  std::string message =
      std::string("This EPUB file is damaged: ") + (detail ? detail : "unknown error");
  if (!message.ends_with('.')) message += '.';
  return DocumentReadException(message);
}

// The book's package in memory, entry by entry, within the size limits.
class EpubArchive {
 public:
  EpubArchive(const QByteArray& bytes, const DocumentDeadline* deadline)
      : package_(open(bytes, deadline)) {}

  // The entry's bytes, looked up as written and then percent-decoded. An entry over the limit
  // answers nothing when `optional` (a picture), else the whole book is too large.
  std::optional<std::string> find(const std::string& path, bool optional = false) {
    std::string name = path;
    if (!package_->contains(name)) name = percentDecode(path, false);
    ZipPart part;
    try {
      part = package_->readPart(name);
    } catch (const ZipPackageError&) {
      throw DocumentReadException(kEpubTooLarge);
    }
    switch (part.status) {
      case ZipPart::Status::ok:
        return std::move(part.bytes);
      case ZipPart::Status::missing:
        return std::nullopt;
      case ZipPart::Status::damaged:
        if (optional) return std::nullopt;
        throw damaged(part.detail.empty() ? nullptr : part.detail.c_str());
      case ZipPart::Status::tooLarge:
        if (optional) return std::nullopt;
        throw DocumentReadException(kEpubTooLarge);
    }
    return std::nullopt;
  }

 private:
  static std::unique_ptr<ZipPackage> open(const QByteArray& bytes,
                                          const DocumentDeadline* deadline) {
    try {
      return std::make_unique<ZipPackage>(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
          ZipLimits{.maxEntries = kEpubMaxEntries,
                    .maxEntryBytes = kEpubMaxEntryBytes,
                    .maxTotalBytes = kEpubMaxTotalBytes},
          deadline);
    } catch (const ZipPackageError& e) {
      if (e.kind() == ZipPackageError::Kind::tooManyEntries)
        throw DocumentReadException("This EPUB file holds too many files to read.");
      throw DocumentReadException("This EPUB file is damaged: it is not a ZIP package.");
    }
  }

  std::unique_ptr<ZipPackage> package_;
};

// DTDs and entity declarations are never read (pugixml has no entity expansion), so a
// document cannot expand to more than its own size.
void parseXml(std::string_view bytes, pugi::xml_document& document) {
  const std::string text = sanitizeUtf8(bytes);
  const auto result =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result) {
    throw damaged(result.description());
  }
}

std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  if (const auto colon = name.rfind(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return name;
}

// Every element named `name`, in document order, without recursion.
std::vector<pugi::xml_node> elementsNamed(const pugi::xml_document& document,
                                          std::string_view name) {
  std::vector<pugi::xml_node> found;
  pugi::xml_node node = document.first_child();
  while (node) {
    if (node.type() == pugi::node_element && localName(node) == name) found.push_back(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return found;
}

std::string normalizePath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// A reference inside the book, relative to `folder`, as the package names its files.
std::string packageJoin(std::string_view folder, std::string_view reference) {
  const std::string decoded = percentDecode(reference.substr(0, reference.find('#')), false);
  if (folder.empty() || folder == ".") return normalizePath(decoded);
  return normalizePath(std::string(folder) + "/" + decoded);
}

struct ManifestItem {
  std::string path;
  std::string mediaType;
};

bool isChapter(const ManifestItem& item) {
  const std::string lowerPath = asciiLower(item.path);
  return item.mediaType.find("html") != std::string::npos || lowerPath.ends_with("html") ||
         lowerPath.ends_with(".htm");
}

}  // namespace

IngestedDocument readEpub(const QByteArray& bytes, const DocumentDeadline* deadline) {
  EpubArchive archive(bytes, deadline);
  const auto container = archive.find("META-INF/container.xml");
  if (!container) throw DocumentReadException("This EPUB file has no META-INF/container.xml.");

  std::optional<std::string> packagePath;
  pugi::xml_document containerXml;
  parseXml(*container, containerXml);
  for (const auto& rootfile : elementsNamed(containerXml, "rootfile")) {
    const std::string fullPath = rootfile.attribute("full-path").value();
    if (asciiLower(fullPath).ends_with(".opf")) {
      packagePath = fullPath;
      break;
    }
  }
  const auto packageBytes = packagePath ? archive.find(*packagePath) : std::nullopt;
  if (!packageBytes)
    throw DocumentReadException("This EPUB file does not name its package document.");
  pugi::xml_document package;
  parseXml(*packageBytes, package);
  const std::string base = folderOf(*packagePath);

  std::map<std::string, ManifestItem> manifest;
  for (const auto& item : elementsNamed(package, "item")) {
    const auto id = item.attribute("id");
    const auto href = item.attribute("href");
    if (!id || !href) continue;
    manifest.insert_or_assign(id.value(), ManifestItem{packageJoin(base, href.value()),
                                                       item.attribute("media-type").value()});
  }

  HtmlBlockReader reader;
  bool readAny = false;
  for (const auto& itemref : elementsNamed(package, "itemref")) {
    if (deadline) deadline->check();
    if (std::string_view(itemref.attribute("linear").value()) == "no") continue;
    const auto item = manifest.find(itemref.attribute("idref").value());
    if (item == manifest.end() || !isChapter(item->second)) continue;
    const auto chapter = archive.find(item->second.path);
    if (!chapter) continue;
    const std::string chapterFolder = folderOf(item->second.path);
    const ImageLoader pictures =
        [&archive, chapterFolder](const std::string& reference) -> std::optional<QByteArray> {
      const auto parts = UrlParts::split(reference);
      if (!parts || !parts->scheme.empty()) return std::nullopt;
      auto picture = archive.find(packageJoin(chapterFolder, parts->path), true);
      if (!picture) return std::nullopt;
      return QByteArray::fromStdString(*picture);
    };
    reader.read(*chapter, pictures, deadline);  // made valid UTF-8 as it is read
    readAny = true;
  }
  if (!readAny) throw DocumentReadException("This EPUB file lists no chapters to read.");
  IngestedDocument document;
  document.blocks = reader.blocks();
  document.warnings = reader.warnings();
  return document;
}

}  // namespace tolvara
