/*
 * Shows a start-up failure on stderr and, where the program would show on an X display, in a plain
 * window built straight on xcb. Wrap breaks the message at spaces into lines of about kLineWidth
 * characters. MessageWindow sizes itself from those lines and the server's font, then creates and
 * maps the window. Run redraws on each expose until a key, a click in the OK box or the window
 * manager's close message ends it. ShowOnDisplay owns the connection, and the window is destroyed
 * before the disconnect.
 */
#include "StartRefusal.h"

#include "XDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace platform {
namespace {

// A word joins the line only while line, space and word fit in this width; a single longer word
// still gets a line of its own.
constexpr std::size_t kLineWidth = 60; // characters
constexpr int kMargin = 16;            // pixels
constexpr int kButtonWidth = 80;

// xcb hands out replies and events in malloc'ed memory that the caller releases with free.
struct Free {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T> using Reply = std::unique_ptr<T, Free>;

std::vector<std::string> Wrap(const std::string& message) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < message.size()) {
    // The last word has no space after it: find gives npos there, and min clamps it to the
    // message's end.
    const std::size_t end = std::min(message.find(' ', at), message.size());
    const std::string word = message.substr(at, end - at);
    // Example: a 58-character line and a 2-character word make 58 + 1 + 2 = 61 > 60, so the word
    // starts a new line. Runs of spaces give empty words, which keep their spaces.
    if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

xcb_atom_t Atom(xcb_connection_t* x, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  // An error or a lost connection gives no reply, and then XCB_ATOM_NONE.
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void SetText(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) {
  // Format 8 counts the length in bytes, so the text goes as it is, without a closing zero.
  xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, property, type, 8, static_cast<uint32_t>(text.size()),
                      text.data());
}

class MessageWindow {
public:
  MessageWindow(xcb_connection_t* x, xcb_screen_t* screen, const std::string& title, const std::string& message)
      : _x(x), _lines(Wrap(message)) {
    _font = xcb_generate_id(x);
    // A core font of the server. When the query fails, the defaults of 6, 11 and 15 pixels stay.
    const char* fontName = "fixed";
    xcb_open_font(x, _font, static_cast<uint16_t>(std::strlen(fontName)), fontName);
    const Reply<xcb_query_font_reply_t> font(xcb_query_font_reply(x, xcb_query_font(x, _font), nullptr));
    if (font) {
      // The widest glyph's width, so lines of any characters fit. At least 1 keeps the window from
      // collapsing on a broken reply.
      _charWidth = std::max<int>(font->max_bounds.character_width, 1);
      _ascent = font->font_ascent;
      _lineHeight = font->font_ascent + font->font_descent + 2;
    }
    std::size_t longest = 0;
    for (const std::string& line : _lines)
      longest = std::max(longest, line.size());
    // Example: 60 characters at 6 pixels give 360, plus two 16-pixel margins, 392. A short message
    // still gets the button's 80 plus margins, 112.
    _width = std::max(int(longest) * _charWidth, kButtonWidth) + 2 * kMargin;
    const int buttonHeight = _lineHeight + 8;
    // The button sits below the last line, one margin in from the right. With 3 lines of 15 pixels
    // its top is 32 + 45 = 77.
    _button = {int16_t(_width - kMargin - kButtonWidth), int16_t(2 * kMargin + int(_lines.size()) * _lineHeight),
               uint16_t(kButtonWidth), uint16_t(buttonHeight)};
    _height = _button.y + buttonHeight + kMargin;
    Create(screen, title);
  }
  ~MessageWindow() {
    xcb_free_gc(_x, _gc);
    xcb_destroy_window(_x, _window);
    xcb_close_font(_x, _font);
    xcb_flush(_x);
  }
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  // Until the user closes the window or the display goes.
  void Run() {
    while (Reply<xcb_generic_event_t> event{xcb_wait_for_event(_x)}) {
      // Masks off the high bit that marks events sent by another client, as the window manager's
      // close message is.
      switch (event->response_type & 0x7f) {
      case XCB_EXPOSE:
        Draw();
        break;
      case XCB_KEY_PRESS:
        return;
      case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event.get());
        // Only a press inside the OK rectangle ends the window; other clicks are ignored.
        if (press->event_x >= _button.x && press->event_x < _button.x + _button.width &&
            press->event_y >= _button.y && press->event_y < _button.y + _button.height)
          return;
        break;
      }
      case XCB_CLIENT_MESSAGE:
        if (reinterpret_cast<const xcb_client_message_event_t*>(event.get())->data.data32[0] == _deleteWindow)
          return;
        break;
      default:
        break;
      }
    }
  }

private:
  void Create(xcb_screen_t* screen, const std::string& title) {
    _window = xcb_generate_id(_x);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                                        XCB_EVENT_MASK_BUTTON_PRESS};
    // Centred on the screen, but never placed left of or above its origin when the window is
    // larger than the screen.
    const int16_t left = int16_t(std::max(0, (screen->width_in_pixels - _width) / 2));
    const int16_t top = int16_t(std::max(0, (screen->height_in_pixels - _height) / 2));
    xcb_create_window(_x, XCB_COPY_FROM_PARENT, _window, screen->root, left, top, uint16_t(_width),
                      uint16_t(_height), 1, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    SetText(_x, _window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
    SetText(_x, _window, Atom(_x, "_NET_WM_NAME"), Atom(_x, "UTF8_STRING"), title);
    // Instance and class, each ending in a zero.
    SetText(_x, _window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, std::string("snapwick\0Snapwick\0", 18));
    // The desktop (and a test) tells whose window it is by the process's number.
    const auto pid = static_cast<uint32_t>(::getpid());
    xcb_change_property(_x, XCB_PROP_MODE_REPLACE, _window, Atom(_x, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    _deleteWindow = Atom(_x, "WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW makes the window manager send a client message on close instead of
    // ending the connection, so Run can return normally.
    xcb_change_property(_x, XCB_PROP_MODE_REPLACE, _window, Atom(_x, "WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                        &_deleteWindow);
    _gc = xcb_generate_id(_x);
    const uint32_t gcValues[] = {screen->black_pixel, screen->white_pixel, _font};
    xcb_create_gc(_x, _gc, _window, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, gcValues);
    // Mapped only once the properties and the graphics context exist, so the first expose can
    // draw.
    xcb_map_window(_x, _window);
    xcb_flush(_x);
  }

  void Draw() {
    for (std::size_t i = 0; i < _lines.size(); ++i)
      Text(_lines[i], kMargin, kMargin + int(i) * _lineHeight + _ascent);
    xcb_poly_rectangle(_x, _window, _gc, 1, &_button);
    // OK is centred as two character widths, and 4 pixels down, which is half of the 8 extra
    // pixels in the button's height.
    Text("OK", _button.x + (_button.width - 2 * _charWidth) / 2, _button.y + 4 + _ascent);
    xcb_flush(_x);
  }
  void Text(const std::string& text, int left, int baseline) {
    // The request carries at most 255 bytes, so longer text is cut.
    xcb_image_text_8(_x, static_cast<uint8_t>(std::min<std::size_t>(text.size(), 255)), _window, _gc,
                     int16_t(left), int16_t(baseline), text.data());
  }

  xcb_connection_t* _x;
  std::vector<std::string> _lines;
  xcb_font_t _font = 0;
  int _charWidth = 6, _ascent = 11, _lineHeight = 15;
  int _width = 0, _height = 0;
  xcb_rectangle_t _button{};
  xcb_window_t _window = 0;
  xcb_gcontext_t _gc = 0;
  xcb_atom_t _deleteWindow = 0;
};

void ShowOnDisplay(const std::string& title, const std::string& message) {
  int screenNumber = 0;
  // A null name uses $DISPLAY; screenNumber receives the screen that it names.
  xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
  if (!xcb_connection_has_error(x)) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    // A screen number past the last one leaves rem at 0, and then no window is shown.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
      xcb_screen_next(&screens);
    // The window is a temporary, destroyed and flushed before the disconnect below.
    if (screens.rem > 0) MessageWindow(x, screens.data, title, message).Run();
  }
  // xcb_connect returns a connection object even when it fails, and that object must still be
  // disconnected.
  xcb_disconnect(x);
}

} // namespace

void TellStartRefused(const std::string& title, const std::string& message) {
  // Written and flushed first, so the message is out even when no window can be shown or it is
  // never closed.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Another platform asked for (offscreen, a test's minimal) shows no window of ours either.
  if (ShowsOnXDisplay()) ShowOnDisplay(title, message);
}

} // namespace platform
