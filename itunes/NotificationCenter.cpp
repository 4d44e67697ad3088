#include "NotificationCenter.h"

#include <Cooperative.h>
#include <Exceptions.h>

void NotificationCenter::AddReceiver(std::shared_ptr<NotificationReceiver> receiver, const QString& message) {
  Invokers.append(NotificationInvoker(std::move(receiver), message));
}

template <class Match> void NotificationCenter::RemoveWhere(Match match) {
  // From the last entry down, so that a removal never moves an entry still to
  // be looked at. The bound is read again after every switch point.
  for (qsizetype i = Invokers.size() - 1; i >= 0; --i) {
    if (i < Invokers.size() && match(Invokers.at(i))) Invokers.removeAt(i);
    platform::Yield();
  }
}

void NotificationCenter::RemoveReceiver(const NotificationReceiver* receiver) {
  RemoveWhere([receiver](const NotificationInvoker& e) { return e.Receiver().get() == receiver; });
}

void NotificationCenter::RemoveMessageFromReceiver(const NotificationReceiver* receiver,
                                                   const QString& message) {
  RemoveWhere([receiver, &message](const NotificationInvoker& e) {
    return e.Receiver().get() == receiver && e.Message() == message;
  });
}

void NotificationCenter::Post(const QString& message, const QVariant& data) {
  // The last index is read anew before every entry, so receivers can change the
  // subscriptions while the post runs. The receiver is held by a copy of its
  // pointer: an entry removed during its own call must not take it away.
  for (qsizetype i = 0; i < Invokers.size(); ++i) {
    if (Invokers.at(i).Message() == message) {
      const std::shared_ptr<NotificationReceiver> receiver = Invokers.at(i).Receiver();
      if (!receiver)
        throw NilObjectException(
            QStringLiteral("subscription %1 to \"%2\" has no receiver").arg(i).arg(message));
      receiver->ReceiveNotification(message, data);
    }
    platform::Yield();
  }
}
