// Characters typed as key presses through the X server (the XTest extension), so that they reach
// the focused window as a person's keys do. Kept apart from Qt's headers, whose names Xlib's
// macros would clash with.
#pragma once

namespace tolvara::bench {

class XTestKeys {
 public:
  // Connects to `display` (as DISPLAY names one); `connected()` says whether that worked.
  explicit XTestKeys(const char* display);
  ~XTestKeys();
  XTestKeys(const XTestKeys&) = delete;
  XTestKeys& operator=(const XTestKeys&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }
  // Presses and releases the key of a printable ASCII character, with Shift when the layout puts
  // the character on a shifted level; false when the layout has no key for it.
  bool type(char c);

 private:
  void* display_ = nullptr;
};

}  // namespace tolvara::bench
