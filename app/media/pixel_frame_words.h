// The words layer of a composed picture: painted by Qt on the UI thread into a transparent
// picture of the final size and read back as straight RGBA bytes, which then travel to the
// background compositor by copy.
#pragma once

#include <QByteArray>
#include <functional>
#include <stdexcept>

class QPainter;

namespace tolvara {

// A picture that Qt could not give back as bytes; the message is for the user.
class PictureReadBackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// width × height × 4 straight bytes of what `paint` draws on a transparent canvas. Throws
// PictureReadBackError "Could not read back the words layer" when Qt gives no bytes.
[[nodiscard]] QByteArray rasterizeWordsLayer(int width, int height,
                                             const std::function<void(QPainter&)>& paint);

}  // namespace tolvara
