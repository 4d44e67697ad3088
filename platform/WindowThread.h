#pragma once
// The window answers only while its thread is free: a device's open, stat or
// read, and every call to a phone, is made elsewhere (OffGuiThread). The
// device layer's entry points say so in debug builds, where a call made on the
// window's thread ends the program at once, naming the call, instead of a
// window that freezes only with a device that hangs.

namespace platform {

// On the window's thread while its event loop runs, or on a fiber (fibers run
// there). A program without a window (the headless exporter), and a test's
// own code outside the loop, are never there.
bool OnWindowThread();

// In debug builds, ends the program when called on the window's thread; `call`
// names the device call in the message. Nothing in release builds.
void RequireOffWindowThread(const char* call);

// While it lives, the calls of this thread are made here knowingly: the
// system would start no other thread for them (OffGuiThread's last resort).
class NoOtherThread {
public:
  NoOtherThread();
  ~NoOtherThread();
  NoOtherThread(const NoOtherThread&) = delete;
  NoOtherThread& operator=(const NoOtherThread&) = delete;

private:
  bool _outer;
};

} // namespace platform
