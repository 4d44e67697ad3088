/*
 * Keeps one notification centre, made at first use, and posts on it.
 */
#include "NotificationManager.h"

namespace NotificationManager {

namespace {
std::shared_ptr<NotificationCenter> pnoti;
}

std::shared_ptr<NotificationCenter> MyNoti() {
  // Created on the first call only.
  if (!pnoti) pnoti = std::make_shared<NotificationCenter>();
  return pnoti;
}

void Post(const QString& message, const QVariant& data) {
  MyNoti()->Post(message, data);
}

} // namespace NotificationManager
