#pragma once
// A framework call: every one begins with the protocol version, the company key
// and the machine identifier, each as a "string".

#include "XMLRPCMessage.h"

class FenwoldXMLRPCMessage : public XMLRPC::Message {
public:
  FenwoldXMLRPCMessage();
  explicit FenwoldXMLRPCMessage(const QString& methodName);
};
