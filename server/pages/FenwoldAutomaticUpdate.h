#pragma once
// The update query: "ReturnUpdateInformation" with the program identifier and the
// platform name, answered by the free and the paid offer of the server.
//
// A reply that is not a struct is reported through the error event (500), so the
// holder always hears of the query's end one way or the other.

#include "FenwoldXMLRPC.h"

#include <functional>

class FenwoldAutomaticUpdate : public FenwoldXMLRPC {
public:
  static const QString kMethodName;

  // Sends the query and returns at once.
  void ReturnUpdateInformation();

  // The fifth parameter: the platform the installer must fit, "linux-x86_64" here.
  static QString PlatformName();

  // The holder's handler of the answer: offered flags, then version, description,
  // download address and force flag of the free and of the paid offer.
  std::function<void(bool freeOffered, bool paidOffered, const QString& freeVersion,
                     const QString& freeDescription, const QString& freeDownloadUrl, bool freeForceUpdate,
                     const QString& paidVersion, const QString& paidDescription,
                     const QString& paidDownloadUrl, bool paidForceUpdate)>
      OnReturnUpdateInformation;

  // Hex SHA-256 of each offer's installer as the last good reply named it; empty when it named none.
  QString FreeDownloadSha256;
  QString PaidDownloadSha256;

protected:
  void RaiseResponseReceived(const QString& methodName, const QVariant& value) override;
  virtual void Event_ReturnUpdateInformation(bool freeOffered, bool paidOffered, const QString& freeVersion,
                                             const QString& freeDescription, const QString& freeDownloadUrl,
                                             bool freeForceUpdate, const QString& paidVersion,
                                             const QString& paidDescription, const QString& paidDownloadUrl,
                                             bool paidForceUpdate);
};
