#pragma once
// Keeps, per event name, the observers to tell, newest first. A subject is
// always owned by a std::shared_ptr (std::make_shared): its lists hand it to
// every observer they tell, and observers may keep it.

#include "IObserver.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

class ObserverList;

class Subject : public std::enable_shared_from_this<Subject> {
public:
  Subject();
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;
  virtual ~Subject();

  // Tells the observers of `eventName`, newest first, until one answers true.
  // An exception from an observer ends the delivery and reaches the caller.
  virtual void NotifyObservers(const QString& eventName, const QVariant& data);
  // Registers `observer` for `eventName` in front of those registered before.
  // Registering twice means being told twice. A null observer is accepted; the
  // delivery that reaches it raises NilObjectException.
  virtual void AddObserver(const std::shared_ptr<IObserver>& observer, const QString& eventName);

private:
  QHash<QString, std::shared_ptr<ObserverList>> mObserverLists;
};
