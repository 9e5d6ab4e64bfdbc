// PNG files written through libpng, with the Paeth row filter and a chosen compression level
// (Qt's writer cannot choose the filter).
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace tolvara {

// Keeps an alpha channel when the picture has one; nothing when libpng fails.
[[nodiscard]] std::optional<QByteArray> encodePaethPng(const QImage& image, int compressionLevel);

}  // namespace tolvara
