#pragma once
// The certificate authorities every server connection trusts: the system's, and
// those of the PEM file the setting "Server/CaCertificates" names (a private
// server, the tests). Certificates are always verified.

#include <QString>

class QNetworkAccessManager;
class QNetworkRequest;

class TrustedCertificates {
public:
  static const QString SettingKey;

  // Prepares `request` for `manager`: redirects are left to the caller, and the
  // configured authorities are trusted. When the setting changed since the last
  // request, the connections `manager` keeps are dropped, since one kept from
  // before would skip the verification with the new authorities.
  void Prepare(QNetworkRequest& request, QNetworkAccessManager& manager);

private:
  QString _caFile;
};
