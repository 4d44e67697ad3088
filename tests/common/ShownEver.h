#pragma once
// Whether a widget was shown at any moment while it was watched, however
// briefly: every show passes through its events, where looks at isVisible()
// now and then could fall between a show and the hide that follows.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class ShownEver : public QObject {
public:
  explicit ShownEver(QWidget* widget) : _widget(widget), _shown(widget->isVisible()) {
    widget->installEventFilter(this);
  }
  ~ShownEver() override {
    if (_widget) _widget->removeEventFilter(this);
  }
  ShownEver(const ShownEver&) = delete;
  ShownEver& operator=(const ShownEver&) = delete;

  bool Shown() const { return _shown || (_widget && _widget->isVisible()); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _widget && (event->type() == QEvent::ShowToParent || event->type() == QEvent::Show))
      _shown = true;
    return false;
  }

private:
  QPointer<QWidget> _widget;
  bool _shown;
};
