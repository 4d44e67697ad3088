#pragma once
// Turns the frames of a captured C++ call stack into frame texts ("name%result
// codes%argument codes") so that one renderer serves every stack. Only the
// program's own frames are kept: frames of shared libraries, of the standard
// library's and Qt's templates instantiated in the program, of the start-up
// code and of the exception's own construction say nothing about the fault.

#include <QString>
#include <QStringList>
#include <boost/stacktrace/stacktrace.hpp>

namespace CppFrame {

// "ns::Foo::bar(QString const&, int&)" gives "ns.Foo.bar%%s&i4"; "main" gives "% main".
QString ToFrameText(const QString& demangled);
// The type codes of one C++ type ("unsigned int" gives "u4").
QString TypeCode(const QString& type);
// Whether a frame of the given demangled name belongs to the program's own code.
bool IsProgramFunction(const QString& demangled);
QStringList ProgramFrames(const boost::stacktrace::stacktrace& stack);

} // namespace CppFrame
