#pragma once
// The observers of one event name of one subject, newest first.

#include "IObserver.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class Subject;

class ObserverList {
public:
  // The subject owns the list, so the list only watches it.
  ObserverList(QString eventName, std::weak_ptr<Subject> fromWho);

  void AddNewObserver(const std::shared_ptr<IObserver>& observer);
  // Tells each observer in turn until one answers true, giving way after each.
  void NotifyObservers(const QVariant& data);

private:
  QString mEventName;
  std::weak_ptr<Subject> mFromWho;
  std::vector<std::shared_ptr<IObserver>> mObserverList;
};
