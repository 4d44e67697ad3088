#pragma once
// Whether the program shows on an X display: Qt's xcb platform, asked for or
// chosen by itself where QT_QPA_PLATFORM is unset, and a display to reach
// (DISPLAY). xcb asked for with no DISPLAY shows nothing: Qt cannot start
// then, and neither starts its X threads nor shows a window of ours.
//
// No Qt: the start's refusal asks it too.

#include <cstdlib>
#include <cstring>

namespace platform {

inline bool ShowsOnXDisplay(const char* platform, const char* display) {
  const bool xcb = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
  return xcb && display && *display;
}

// The same for this process's environment.
inline bool ShowsOnXDisplay() {
  return ShowsOnXDisplay(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"));
}

} // namespace platform
