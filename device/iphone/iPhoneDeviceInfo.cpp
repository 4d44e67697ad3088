/*
 * Copies the phone's serial number and product version once, failing without a phone.
 */
#include "iPhoneDeviceInfo.h"

#include "iPhone.h"

#include <Exceptions.h>

iPhoneDeviceInfo::iPhoneDeviceInfo(const std::shared_ptr<iPhone>& phone) {
  RequireObject(phone, "iPhoneDeviceInfo: no phone");
  _serial = phone->SerialNumber();
  _version = phone->ProductVersion();
}
