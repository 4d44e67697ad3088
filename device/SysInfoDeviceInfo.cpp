/*
 * Fills the serial number with ten capital letters from a securely seeded generator, yielding to
 * other cooperative work after each letter.
 */
#include "SysInfoDeviceInfo.h"

#include <Cooperative.h>

#include <QRandomGenerator>

SysInfoDeviceInfo::SysInfoDeviceInfo(const std::shared_ptr<iPod>& device) : _iPod(device) {}

void SysInfoDeviceInfo::Read() {
  QRandomGenerator random = QRandomGenerator::securelySeeded();
  QString serial;
  for (int i = 0; i < 10; ++i) {
    serial += QChar(static_cast<char16_t>(random.bounded(65, 91)));
    platform::Yield();
  }
  _serialNumber = serial;
}
