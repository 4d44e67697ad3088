#pragma once
// An X server of the test's own (Xvfb) for programs that must meet a real
// display, and what a user does to its windows: find a process's window, close
// it as the window's close button does. Where Xvfb cannot be started,
// WhyNot() says so and the test skips.

#include "ChildOfTest.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

class XvfbDisplay {
public:
  XvfbDisplay() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
      _whyNot = QStringLiteral("Xvfb is not installed");
      return;
    }
    EndWithTest(_server);
    // Xvfb writes the number of the display it took once it takes connections.
    _server.setProcessChannelMode(QProcess::SeparateChannels);
    _server.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24")});
    while (_server.state() != QProcess::NotRunning && !_server.canReadLine())
      _server.waitForReadyRead(-1);
    const QByteArray number = _server.readLine().trimmed();
    if (number.isEmpty()) {
      _whyNot = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(_server.readAllStandardError()));
      return;
    }
    _name = QStringLiteral(":") + QString::fromLatin1(number);
    _x = xcb_connect(_name.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(_x)) _whyNot = QStringLiteral("no connection to Xvfb on %1").arg(_name);
  }
  ~XvfbDisplay() {
    if (_x) xcb_disconnect(_x);
    _server.kill();
    _server.waitForFinished(-1);
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const QString& WhyNot() const { return _whyNot; }
  // Ends the server under its clients, as a session that ends does; true once it has ended.
  bool Kill() {
    _server.kill();
    return _server.state() == QProcess::NotRunning || _server.waitForFinished(-1);
  }
  // For DISPLAY.
  const QString& Name() const { return _name; }

  // A mapped top-level window of process `pid` (its _NET_WM_PID), or 0.
  xcb_window_t WindowOf(qint64 pid) {
    const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_x)).data;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(_x, xcb_query_tree(_x, screen->root), nullptr));
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
      const Reply<xcb_get_window_attributes_reply_t> attributes(
          xcb_get_window_attributes_reply(_x, xcb_get_window_attributes(_x, children[i]), nullptr));
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
          _x, xcb_get_property(_x, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
      if (property && xcb_get_property_value_length(property.get()) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(property.get())) == uint32_t(pid))
        return children[i];
    }
    return 0;
  }

  // What the window's close button asks of it.
  void Close(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom("WM_PROTOCOLS");
    message.data.data32[0] = Atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(_x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(_x);
  }

private:
  struct Free {
    void operator()(void* reply) const { std::free(reply); }
  };
  template <class T> using Reply = std::unique_ptr<T, Free>;

  xcb_atom_t Atom(const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        _x, xcb_intern_atom(_x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  QProcess _server;
  QString _name;
  QString _whyNot;
  xcb_connection_t* _x = nullptr;
};
