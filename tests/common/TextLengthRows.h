#pragma once
// The length fields a writer may give a text, whatever sign it meant: columns
// "length" (the field, when it is not measured on the text) and "beyondText"
// (else: the text's bytes and this many more). Every row but the first is a
// length its record cannot hold.

#include <QTest>

// `beforeText`: the bytes of a record before its text (header and fields).
inline void AddTextLengthRows(int beforeText) {
  QTest::addColumn<uint>("length");
  QTest::addColumn<int>("beyondText");
  QTest::newRow("exact fit") << 0u << 0;
  QTest::newRow("one byte more than the record holds") << 0u << 1;
  QTest::newRow("the record's total size and 1") << 0u << beforeText + 1;
  QTest::newRow("0x7FFFFFFF") << 0x7FFFFFFFu << 0;
  QTest::newRow("0x80000000") << 0x80000000u << 0;
  QTest::newRow("0xFFFFFFFF") << 0xFFFFFFFFu << 0;
}
