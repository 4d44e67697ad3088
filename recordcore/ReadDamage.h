#pragma once
// What was found damaged while one database file was read: whether anything
// was, the first finding in words (the record, its offset, what was expected
// and what was found), and how many findings there were.
//
// Only the first finding is put into words: a file of millions of damaged
// records costs a count for each, not a text. Findings of the first one's kind
// that follow it in the same list of records are told with it, as their count.

#include <QString>
#include <cstdint>

class ReadDamage {
public:
  // The check that found something: findings of one kind are those of one check.
  enum class Kind : std::uint8_t {
    Other, // alike no other finding
    Identifier,
    HeaderSize,
    HeaderCut,
    TotalSize,
    PastEnd,
    ContentsCut,
    ChildCount,
    ChildCut,
    TextLength,
    EntryCount,
    RoomForChildren,
    CompressedBlock,
  };

  // Notes `findings` findings of `kind`, put into words by `words` (a
  // function returning a QString) only when they are the first of the read.
  template <class Words> void Note(Kind kind, const Words& words, int findings = 1);
  void Note(const QString& finding) {
    Note(Kind::Other, [&] { return finding; });
  }

  bool Any() const { return _count > 0; }
  int Count() const { return _count; }
  // The first finding, and how many like it followed in its list of records.
  QString First() const;

  // Marks where a list of records begins, until the matching EndList: the
  // findings noted in between, but for those in lists begun inside it, are in
  // that list. Returns what EndList takes.
  std::uint64_t BeginList() {
    const std::uint64_t outer = _list;
    _list = ++_lists;
    return outer;
  }
  void EndList(std::uint64_t outer) { _list = outer; }

private:
  QString _first;
  int _count = 0;
  int _alike = 0; // findings like the first, after it in its list
  Kind _firstKind = Kind::Other;
  std::uint64_t _firstList = 0;
  std::uint64_t _list = 0;  // the list being read; 0 outside any
  std::uint64_t _lists = 0; // lists begun so far
};

template <class Words> void ReadDamage::Note(Kind kind, const Words& words, int findings) {
  if (_count == 0) {
    _first = words();
    _firstKind = kind;
    _firstList = _list;
  } else if (kind != Kind::Other && kind == _firstKind && _list == _firstList) {
    _alike += findings;
  }
  _count += findings;
}

inline QString ReadDamage::First() const {
  if (_alike == 0) return _first;
  return QStringLiteral("%1; %2 more like it followed in the same list").arg(_first).arg(_alike);
}
