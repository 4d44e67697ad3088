/*
 * Prepares each network request. Redirects are set to manual, and when the setting names a file,
 * the default TLS configuration is extended with that file's CA certificates. The last file name
 * seen is kept, so a change of setting drops the manager's cached connections.
 */
#include "TrustedCertificates.h"

#include "Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

const QString TrustedCertificates::SettingKey = QStringLiteral("Server/CaCertificates");

void TrustedCertificates::Prepare(QNetworkRequest& request, QNetworkAccessManager& manager) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  const QString caFile = Settings::Text(SettingKey);
  if (caFile != _caFile) {
    manager.clearConnectionCache();
    _caFile = caFile;
  }
  if (!caFile.isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // fromPath reads PEM by default; a file it cannot read adds no certificate, which leaves only
    // the default authorities.
    tls.addCaCertificates(QSslCertificate::fromPath(caFile));
    request.setSslConfiguration(tls);
  }
}
