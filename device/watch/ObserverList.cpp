#include "ObserverList.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "Subject.h"

ObserverList::ObserverList(QString eventName, std::weak_ptr<Subject> fromWho)
    : mEventName(std::move(eventName)), mFromWho(std::move(fromWho)) {}

void ObserverList::AddNewObserver(const std::shared_ptr<IObserver>& observer) {
  mObserverList.insert(mObserverList.begin(), observer);
}

void ObserverList::NotifyObservers(const QVariant& data) {
  const std::shared_ptr<Subject> fromWho = mFromWho.lock();
  if (!fromWho)
    throw NilObjectException(QStringLiteral("ObserverList: the subject of \"%1\"").arg(mEventName));
  const QString eventName = mEventName;
  // The observers of this moment. One registered while the delivery gives way
  // goes in front and would not be told anyway; walking the live list instead
  // would shift the others back and tell one of them twice.
  const std::vector<std::shared_ptr<IObserver>> observers = mObserverList;
  for (std::size_t position = 0; position < observers.size(); ++position) {
    const std::shared_ptr<IObserver>& observer = observers[position];
    if (!observer)
      throw NilObjectException(
          QStringLiteral("ObserverList: observer %1 of \"%2\" is nil").arg(position).arg(eventName));
    if (observer->Notify(fromWho, eventName, data)) return;
    platform::Yield();
  }
}
