#pragma once
// A timer with the framework's modes: 0 off, 1 single, 2 repeating; period in ms.
// It fires from the event loop (nested ones included). An exception escaping
// its action goes to the uncaught-exception handler.

#include <QObject>
#include <QTimer>
#include <functional>

class Timer : public QObject {
  Q_OBJECT
public:
  enum { ModeOff = 0, ModeSingle = 1, ModeMultiple = 2 };

  explicit Timer(QObject* parent = nullptr);

  int Mode() const { return _mode; }
  void SetMode(int mode);
  int Period() const { return _period; }
  void SetPeriod(int ms);
  // Starts the period again from now.
  void Reset();

  std::function<void()> OnAction;

protected:
  virtual void Event_Action();

private:
  void Fire();
  void Apply();
  QTimer _timer;
  int _mode = ModeOff;
  int _period = 1000;
};
