#pragma once
// The program's file-name rules.

#include "FolderItem.h"

#include <QString>
#include <QStringList>

namespace Path {

// The texts that may not stand in a file name, in the order they are replaced.
QStringList GetInvalidFileNameChars();

// Turns any text (an album title, a database path) into one usable file or
// folder name: never empty, never "." or "..", at most MaxNameBytes of UTF-8.
QString CleanStringForFileName(const QString& text);

// A cleaned name as the disks of other systems (FAT, exFAT, NTFS) take it and
// every system opens it: every character of the texts GetInvalidFileNameChars
// lists, each on its own (a single backslash too), replaced as
// CleanStringForFileName replaces them; a name that ends in a dot or a space
// (which such disks drop or refuse) ending in the replacement instead; and a
// name the other system keeps for a device ("CON", "nul.txt", "Com1",
// "LPT0", "COM¹": CON, PRN, AUX, NUL and the ports COM and LPT 0 to 9,
// ¹, ² and ³, whatever the case or the extension) taking the
// replacement after its device part ("CON_", "nul_.txt"). For a disk made to
// be carried between systems, and for every name after one a disk refused.
QString CleanStringForStrictDisks(const QString& name);

// A name in plain letters, for a disk that refused its strict form (a FAT
// driver that stores only ASCII in names, a disk mounted with a narrow
// character set): a letter with accents becomes its base letter ("é" "e"),
// a letter or sign that is plainly a few others becomes them ("ß" "ss", "Æ"
// "AE", "ﬁ" "fi", "¹" "1"), every other character outside plain ASCII (other
// scripts, emoji) becomes "_" (one per character), and the strict form is
// made of the result ("com¹" gives "com1_", never a device name).
QString CleanStringForPlainLetters(const QString& name);

// True when `name` holds a letter or digit of plain ASCII: a plain-letter
// form without one ("_", "_ _") keeps nothing of the title it came from.
bool HoldsPlainLetters(const QString& name);

// True for the file systems (the type as the mount table names it, and the
// mount's source) of disks made to be carried between systems: FAT, exFAT
// and NTFS, through the kernel or a FUSE driver (whose type the kernel may
// know only as "fuse", the driver's name then standing before a '#' of the
// source). Names on them are made in the strict form from the start.
bool CarriedBetweenSystems(const QString& fileSystemType, const QString& source = {});

// The first "Snapwick N" (N = 1, 2, ...) that nothing in the user's Pictures
// folder stands under yet (file, folder or symbolic link, even a dangling one);
// the Pictures folder is asked afresh for every candidate. Nothing is created.
// Raises NilObjectException when the system names no Pictures folder.
FolderItem ReturnUniqueSnapwickFolder();

// Leaves room for " <id>.jpg" within the 255-byte name limit of Linux file systems.
inline constexpr int MaxNameBytes = 240;

// `text` cut to at most `maxBytes` of UTF-8, at a code-point boundary.
QString CutToUtf8Bytes(const QString& text, int maxBytes);

} // namespace Path
