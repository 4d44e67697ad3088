#pragma once
// Readable call stacks for crash reports. A frame text names a method and the
// type codes of its result and arguments ("LogToFileAndWindow.Log%%o<LogToFileAndWindow>s");
// each is rendered as a declaration-like signature ("Sub LogToFileAndWindow.Log( string )"),
// and frames that say nothing about the program are dropped.

#include <QString>
#include <QStringList>

class RuntimeException;

namespace StackCleaner {

// The readable signatures of the exception's stack, our program's frames only.
QStringList CleanStack(const RuntimeException& error);
// Raises NilObjectException for a null exception.
QStringList CleanStack(const RuntimeException* error);
// The signatures of frame texts, in order, without the dropped ones.
QStringList CleanFrames(const QStringList& frames);
// One frame's signature, or empty for a frame that is dropped.
QString CleanMangledFunction(const QString& frame);
// The words of a run of type codes, in order.
QStringList ParseParams(const QString& codes);

} // namespace StackCleaner
