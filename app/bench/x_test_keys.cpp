#include "x_test_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tolvara::bench {

XTestKeys::XTestKeys(const char* display) : display_(XOpenDisplay(display)) {}

XTestKeys::~XTestKeys() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool XTestKeys::type(char c) {
  auto* display = static_cast<Display*>(display_);
  if (!display) return false;
  // Printable ASCII characters are their own key symbols.
  const KeySym symbol = static_cast<KeySym>(static_cast<unsigned char>(c));
  const KeyCode code = XKeysymToKeycode(display, symbol);
  if (code == 0) return false;
  const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace tolvara::bench
