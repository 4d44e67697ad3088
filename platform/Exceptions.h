#pragma once
// The runtime's exception tree. Every exception of ours carries the call stack
// of the place it was made, so a crash report can show where it came from.

#include <QString>
#include <boost/stacktrace/stacktrace.hpp>
#include <exception>
#include <string>

class RuntimeException : public std::exception {
public:
  explicit RuntimeException(QString message = {}, int errorNumber = 0);
  const char* what() const noexcept override;

  QString Message;
  int ErrorNumber = 0;
  // Captured when the exception is made; empty where capture is not possible.
  boost::stacktrace::stacktrace Stack;

  // The class name as the crash report shows it ("NilObjectException").
  virtual const char* TypeName() const { return "RuntimeException"; }

private:
  mutable std::string _what;
};

#define SNAPWICK_EXCEPTION(Name)                                                 \
  class Name : public RuntimeException {                                         \
  public:                                                                        \
    using RuntimeException::RuntimeException;                                    \
    const char* TypeName() const override { return #Name; }                      \
  };

SNAPWICK_EXCEPTION(NilObjectException)
SNAPWICK_EXCEPTION(OutOfBoundsException)
SNAPWICK_EXCEPTION(IllegalCastException)
SNAPWICK_EXCEPTION(FunctionNotFoundException)
SNAPWICK_EXCEPTION(XmlException)
SNAPWICK_EXCEPTION(IOException)

#undef SNAPWICK_EXCEPTION

// Throws NilObjectException naming `what` when `p` is null; returns `p` otherwise.
template <class P> P&& RequireObject(P&& p, const char* what) {
  if (!p) throw NilObjectException(QString::fromLatin1(what));
  return std::forward<P>(p);
}
