#pragma once
// Stand-ins for the desktop's programs (xdg-open, xdg-mime): a folder that is
// the whole PATH while it lives. Each program writes its arguments, one a
// line, to "<name>.args".

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

class StubDesktop {
public:
  StubDesktop() : _path(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(_dir.path())); }
  ~StubDesktop() { qputenv("PATH", _path); }
  StubDesktop(const StubDesktop&) = delete;
  StubDesktop& operator=(const StubDesktop&) = delete;

  // A program `name` that runs the shell lines `body` after noting its arguments.
  bool Add(const QString& name, const QString& body) {
    QFile program(_dir.filePath(name));
    const QString text = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + body + "\n";
    return program.open(QIODevice::WriteOnly) && program.write(text.toUtf8()) == text.toUtf8().size() &&
           program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // A program `name` found on the path that the system refuses to start: its
  // interpreter is not there.
  bool AddUnstartable(const QString& name) {
    QFile program(_dir.filePath(name));
    const QByteArray text = "#!" + QFile::encodeName(_dir.filePath("no-such-interpreter")) + "\n";
    return program.open(QIODevice::WriteOnly) && program.write(text) == text.size() &&
           program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  // The arguments `name` was run with; none when it did not run.
  std::optional<QStringList> Arguments(const QString& name) const {
    QFile args(_dir.filePath(name + ".args"));
    if (!args.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
  }

private:
  QTemporaryDir _dir;
  QByteArray _path;
};
