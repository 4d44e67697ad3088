#pragma once
// Holds the export's workers at the start of their photos (the run's Began):
// while the gate is closed, each photo a worker begins waits there until the
// test lets it go, so the test knows which photos are under way and that none
// of them gets further while it looks at the copy. A photo held for a minute
// goes on by itself and the gate tells so: a test that forgot to let it go
// fails instead of hanging.

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PhotoGate {
  struct State {
    std::mutex Lock;
    std::condition_variable Changed;
    const std::thread::id Maker = std::this_thread::get_id();
    std::function<bool(const QString&)> Holds;
    bool Closed = false;
    int Arrivals = 0;   // photos that came to the gate while it was closed
    int FreedBelow = 0; // those that came before this one are let go
    int Waiting = 0;
    QStringList Begun;
    bool OnMakersThread = false;
    bool Overran = false;

    void Begin(const QString& fileName) {
      std::unique_lock held(Lock);
      Begun << fileName;
      OnMakersThread = OnMakersThread || std::this_thread::get_id() == Maker;
      if (!Closed || (Holds && !Holds(fileName))) return;
      const int ticket = Arrivals++;
      ++Waiting;
      Changed.notify_all();
      const bool freed =
          Changed.wait_for(held, std::chrono::minutes(1), [&] { return !Closed || ticket < FreedBelow; });
      Overran = Overran || !freed;
      --Waiting;
      Changed.notify_all();
    }
  };
  template <class F> void Change(F change) {
    {
      const std::lock_guard held(_state->Lock);
      change(*_state);
    }
    _state->Changed.notify_all();
  }
  template <class F> auto Read(F read) const {
    const std::lock_guard held(_state->Lock);
    return read(*_state);
  }

public:
  // `holds`: the photos (by file name) that the gate holds while it is closed; all when empty.
  explicit PhotoGate(bool closed = false, std::function<bool(const QString&)> holds = {})
      : _state(std::make_shared<State>()) {
    _state->Closed = closed;
    _state->Holds = std::move(holds);
  }
  // Lets everything go: the copy must be able to end.
  ~PhotoGate() { Open(); }
  PhotoGate(const PhotoGate&) = delete;
  PhotoGate& operator=(const PhotoGate&) = delete;

  // For the run's Began. It keeps the gate's state alive, for a worker may
  // begin a photo after the test has ended.
  std::function<void(const QString&)> Hook() const {
    return [state = _state](const QString& fileName) { state->Begin(fileName); };
  }

  void Close() {
    Change([](State& s) { s.Closed = true; });
  }
  void Open() {
    Change([](State& s) { s.Closed = false; });
  }
  // Lets the photos held now go on; the gate stays closed for the next ones.
  void LetHeldGo() {
    Change([](State& s) { s.FreedBelow = s.Arrivals; });
  }

  // Photos held now.
  int Waiting() const {
    return Read([](const State& s) { return s.Waiting; });
  }
  // Every photo begun so far, in the order begun.
  QStringList Begun() const {
    return Read([](const State& s) { return s.Begun; });
  }
  // Whether a photo was begun on the thread that made the gate (the window's).
  bool BegunOnMakersThread() const {
    return Read([](const State& s) { return s.OnMakersThread; });
  }
  // Whether a photo went on only because it was held for a minute.
  bool Overran() const {
    return Read([](const State& s) { return s.Overran; });
  }

private:
  std::shared_ptr<State> _state;
};
