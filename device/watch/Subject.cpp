/*
 * Keeps one ObserverList per event name, made on that name's first registration; NotifyObservers
 * hands the data to that name's list and does nothing for a name nobody registered.
 */
#include "Subject.h"

#include "Exceptions.h"
#include "ObserverList.h"

Subject::Subject() = default;
Subject::~Subject() = default;

void Subject::NotifyObservers(const QString& eventName, const QVariant& data) {
  // The copy keeps the list alive even if an observer drops the last other reference.
  const std::shared_ptr<ObserverList> list = mObserverLists.value(eventName);
  if (list) list->NotifyObservers(data);
}

void Subject::AddObserver(const std::shared_ptr<IObserver>& observer, const QString& eventName) {
  const auto found = mObserverLists.constFind(eventName);
  if (found != mObserverLists.constEnd()) {
    found.value()->AddNewObserver(observer);
    return;
  }
  std::weak_ptr<Subject> self = weak_from_this();
  // Checked only when a name's first list is made, since that list must be able to hand this
  // subject to observers.
  if (self.expired())
    throw NilObjectException(
        QStringLiteral("Subject::AddObserver: the subject is not owned by a shared_ptr"));
  auto list = std::make_shared<ObserverList>(eventName, std::move(self));
  list->AddNewObserver(observer);
  mObserverLists.insert(eventName, list);
}
