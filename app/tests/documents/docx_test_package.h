// Word packages written for a test: parts by name, zipped with libzip (deflated, as Word does).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolvara::testing_support {

std::string zipPackage(const std::map<std::string, std::string>& parts);

// A package of empty, stored entries written directly, for packages of very many parts.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries);

// The main document around `body` (paragraphs and tables in WordprocessingML).
std::string wordDocumentXml(const std::string& body);

// A package of the document `body` and any further parts.
std::string wordPackage(const std::string& body, std::map<std::string, std::string> parts = {});

// A Word document of `pictures` pictures that are one and the same part's bytes: a PNG signature
// and zeros, `bytes` in all. A few hundred kilobytes that inflate to `pictures` times `bytes`.
std::string pictureBombWordPackage(int pictures, std::size_t bytes);

// A small PNG of the given size.
std::string pngBytes(int width = 4, int height = 3);

}  // namespace tolvara::testing_support
