#pragma once
// The program's one notification centre, made at first use.

#include "NotificationCenter.h"

#include <QString>
#include <QVariant>
#include <memory>

namespace NotificationManager {

// The same centre on every call of a run.
std::shared_ptr<NotificationCenter> MyNoti();
// Posts on the shared centre.
void Post(const QString& message, const QVariant& data);

} // namespace NotificationManager
