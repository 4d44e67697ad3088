#pragma once
// Anything that wants named messages from the notification centre.

#include <QString>
#include <QVariant>

class NotificationReceiver {
public:
  virtual ~NotificationReceiver() = default;
  // Called on the poster's thread, before the post returns. `data` is the
  // poster's value unchanged; an invalid QVariant stands for none.
  virtual void ReceiveNotification(const QString& message, const QVariant& data) = 0;
};
