/*
 * Sends the update query and unpacks its answer. ReturnUpdateInformation sends the program's ID
 * and a platform name. RaiseResponseReceived turns the struct answer into ten values and two
 * stored digests. Event_ReturnUpdateInformation passes them to OnReturnUpdateInformation when that
 * callback is set. Missing keys come back as empty text or false.
 */
#include "FenwoldAutomaticUpdate.h"

#include "AppServices.h"
#include "FenwoldXMLRPCMessage.h"
#include "XMLRPCDictionary.h"

#include <QSysInfo>

const QString FenwoldAutomaticUpdate::kMethodName = QStringLiteral("ReturnUpdateInformation");

namespace {

QString Text(const XMLRPC::Dictionary& answer, const QString& key) {
  // A missing key gives an empty QString, so a missing version later counts as not offered.
  return answer.Value(key, QString()).toString();
}

bool Flag(const XMLRPC::Dictionary& answer, const QString& key) {
  return answer.Value(key, false).toBool();
}

} // namespace

QString FenwoldAutomaticUpdate::PlatformName() {
  // For example, on a 64-bit x86 machine Qt reports "x86_64", giving "linux-x86_64".
  return QStringLiteral("linux-") + QSysInfo::currentCpuArchitecture();
}

void FenwoldAutomaticUpdate::ReturnUpdateInformation() {
  IsCreateComputerInformationRequired = false;
  auto message = std::make_shared<FenwoldXMLRPCMessage>(kMethodName);
  // The parameters are sent in order: program ID first, then platform.
  message->AddParam_String(App().ProgramID());
  message->AddParam_String(PlatformName());
  AddressServer();
  SendMessage(message);
}

void FenwoldAutomaticUpdate::RaiseResponseReceived(const QString& methodName, const QVariant& value) {
  // Answers to other methods are ignored here.
  if (methodName != kMethodName) return;
  // A null DictionaryRef is rejected like a non-struct, so the dereference below only happens on a
  // present dictionary.
  if (!value.canConvert<XMLRPC::DictionaryRef>() || !value.value<XMLRPC::DictionaryRef>()) {
    RaiseError(methodName, 500,
               QStringLiteral("ReturnUpdateInformation: expected a struct, found ") +
                   QString::fromLatin1(value.typeName()));
    return;
  }
  const XMLRPC::Dictionary& answer = *value.value<XMLRPC::DictionaryRef>();
  const QString freeVersion = Text(answer, QStringLiteral("FreeVersion"));
  const QString freeDescription = Text(answer, QStringLiteral("FreeDescription"));
  const QString freeDownloadUrl = Text(answer, QStringLiteral("FreeDownloadUrl"));
  const bool freeForceUpdate = Flag(answer, QStringLiteral("FreeForceUpdate"));
  const QString paidVersion = Text(answer, QStringLiteral("PaidVersion"));
  const QString paidDescription = Text(answer, QStringLiteral("PaidDescription"));
  const QString paidDownloadUrl = Text(answer, QStringLiteral("PaidDownloadUrl"));
  const bool paidForceUpdate = Flag(answer, QStringLiteral("PaidForceUpdate"));
  // The digests are trimmed of surrounding whitespace and kept on the object rather than passed
  // on; the page reads them from FWUpdate when it builds the offer.
  FreeDownloadSha256 = Text(answer, QStringLiteral("FreeDownloadSha256")).trimmed();
  PaidDownloadSha256 = Text(answer, QStringLiteral("PaidDownloadSha256")).trimmed();
  // An offer means a non-empty version: FreeVersion "2.1" with no PaidVersion gives true and
  // false.
  Event_ReturnUpdateInformation(!freeVersion.isEmpty(), !paidVersion.isEmpty(), freeVersion, freeDescription,
                                freeDownloadUrl, freeForceUpdate, paidVersion, paidDescription,
                                paidDownloadUrl, paidForceUpdate);
}

void FenwoldAutomaticUpdate::Event_ReturnUpdateInformation(
    bool freeOffered, bool paidOffered, const QString& freeVersion, const QString& freeDescription,
    const QString& freeDownloadUrl, bool freeForceUpdate, const QString& paidVersion,
    const QString& paidDescription, const QString& paidDownloadUrl, bool paidForceUpdate) {
  if (OnReturnUpdateInformation)
    OnReturnUpdateInformation(freeOffered, paidOffered, freeVersion, freeDescription, freeDownloadUrl,
                              freeForceUpdate, paidVersion, paidDescription, paidDownloadUrl,
                              paidForceUpdate);
}
