#pragma once
// One subscription of a receiver to one message name. It keeps its receiver
// alive until the subscription ends.

#include "NotificationReceiver.h"

#include <QString>
#include <memory>

class NotificationInvoker {
public:
  NotificationInvoker(std::shared_ptr<NotificationReceiver> receiver, QString message)
      : pReceiver(std::move(receiver)), pMessage(std::move(message)) {}

  const QString& Message() const { return pMessage; }
  const std::shared_ptr<NotificationReceiver>& Receiver() const { return pReceiver; }

private:
  std::shared_ptr<NotificationReceiver> pReceiver;
  QString pMessage;
};
