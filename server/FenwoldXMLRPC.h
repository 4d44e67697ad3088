#pragma once
// The client of every framework call. Before the first asynchronous call of a run
// it sends "CreateComputerInformation" and holds the call back until that one has
// been answered; waiting calls are never held.

#include "XMLRPCClient.h"

#include <functional>

class FenwoldXMLRPC : public XMLRPC::Client {
public:
  // False: a failed computer-information call lets the held call go anyway.
  bool IsCreateComputerInformationRequired = true;

  // The holder's handlers of this client's events.
  std::function<void(const QString& methodName, int number, const QString& text)> OnError;
  std::function<void(const QString& methodName, const QVariant& value)> OnResponseReceived;

  static const QString kCreateComputerInformation;

protected:
  void Event_SendBegin(const XMLRPC::MessageRef& message) override;
  QString Event_UserAgent() override { return {}; }
  bool Event_Error(const QString& methodName, int number, const QString& text) override;
  void Event_ResponseReceived(const QString& methodName, const QVariant& value) override;

  // Raise this client's own events; a subclass may take them over.
  virtual void RaiseError(const QString& methodName, int number, const QString& text);
  virtual void RaiseResponseReceived(const QString& methodName, const QVariant& value);

  // Copies the server address into RPCServer; every framework call does before it sends.
  void AddressServer();

private:
  void CreateComputerInformation();

  XMLRPC::MessageRef mOriginalMessage;
};
