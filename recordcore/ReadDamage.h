#pragma once
// What was found damaged while one database file was read: whether anything
// was, the first finding in words (the record, its offset, what was expected
// and what was found), and how many findings there were.

#include <QString>

class ReadDamage {
public:
  void Note(const QString& finding) {
    if (_count++ == 0) _first = finding;
  }
  bool Any() const { return _count > 0; }
  int Count() const { return _count; }
  const QString& First() const { return _first; }

private:
  QString _first;
  int _count = 0;
};
