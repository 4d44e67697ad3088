#pragma once
// Delivers named messages to the receivers subscribed to the name, in the
// order of their subscriptions, once per matching subscription.

#include "NotificationInvoker.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class NotificationCenter {
public:
  // No test is made: the same receiver and name may be added again, and a
  // null receiver is stored too (a post of its name then fails).
  void AddReceiver(std::shared_ptr<NotificationReceiver> receiver, const QString& message);
  // Ends every subscription of `receiver` (by identity, never by content).
  void RemoveReceiver(const NotificationReceiver* receiver);
  // Ends the subscriptions of `receiver` to `message` only.
  void RemoveMessageFromReceiver(const NotificationReceiver* receiver, const QString& message);
  // Calls every receiver subscribed to `message`. Receivers may subscribe and
  // unsubscribe while it runs: an entry appended now is reached by this post;
  // removing an entry at or before the current one skips the entry after it.
  // An exception of a receiver leaves at once and reaches the poster;
  // NilObjectException when a matching subscription has no receiver.
  void Post(const QString& message, const QVariant& data);

private:
  template <class Match> void RemoveWhere(Match match);
  QList<NotificationInvoker> Invokers;
};
