#pragma once
// Something that wants to hear of a subject's events.

#include <QString>
#include <QVariant>
#include <memory>

class Subject;

class IObserver {
public:
  virtual ~IObserver() = default;
  // `subject` is the subject the observer registered with, `eventName` the name
  // it registered for. Answering true ends the delivery: the observers registered
  // before this one are not told.
  virtual bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
                      const QVariant& data) = 0;
};
