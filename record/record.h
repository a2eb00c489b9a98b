// The uninstall record, Uninstall.dat beside Uninstall.exe: what the installations into one
// installation folder made there and in their Start-menu folder, so that the uninstall program
// removes exactly that and nothing the user made or changed.
//
// The record is ANSI text with CR LF line ends, one thing per line, readable by a person:
//
//   Norvale Kestrix uninstall record 1
//   install C:\Program Files\Norvale Kestrix
//   menu C:\...\Start Menu\Programs\Norvale Kestrix
//   folder install .                                  the installation folder itself
//   folder install Bin
//   file install 2165 9A1C43E0 Bin\Target.cfg        size in bytes, CRC-32 of the bytes written
//   folder menu .
//   file menu 1409 03F7A2C4 Uninstall.lnk
//   check 5E2D11A7                                    CRC-32 of every byte before this line
//
// A kind (file or folder), a root (the installation folder or the Start-menu folder) and a path
// relative to that root; "." names the root itself (a folder the installation created). The last
// line's checksum tells a cut or damaged record from a sound one before anything is removed.
// Uninstall.exe and Uninstall.dat themselves are not listed: the uninstall program removes them
// last, when everything else is done.
//
// Everything before _WIN32 is plain logic (no Windows calls), unit-tested natively; the uninstall
// program and the installer share it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base.h"

enum RecordKind { RecordFile, RecordFolder };
enum RecordRoot { RootInstall, RootMenu, RecordRootCount };

enum {
  MaxRecordEntries = 1024,
  // The longest line: "file install 4294967295 FFFFFFFF " and a 259-character path, then CR LF.
  RecordLineSize = 300,
  RecordTextSize = (MaxRecordEntries + 4) * RecordLineSize,
};

struct RecordEntry {
  int Kind;  // RecordKind
  int Root;  // RecordRoot
  uint32_t Size;
  uint32_t Crc;  // files: Crc32 of their bytes
  char Path[PathBufferSize];  // relative to the root; "." for the root itself
};

struct UninstallRecord {
  char Roots[RecordRootCount][PathBufferSize];  // full paths, no trailing backslash
  int Count;
  RecordEntry Entries[MaxRecordEntries];
};

// What ParseRecord finds.
enum RecordFault {
  RecordSound,
  RecordDamaged,      // no check line at the end, its checksum differs, or a line of no known form
  RecordUnsafePath,   // a root that is no full path, or an entry's path that leaves its root
  RecordTooLarge,     // more entries than MaxRecordEntries
};

// Sets both roots and no entries.
void StartRecord(UninstallRecord* record, const char* installDir, const char* menuDir);

// A root: a full path (drive letter, colon and backslash, or \\server\share) of at most 259
// characters, without a trailing backslash, whose components are sound (as IsSafeRelativePath).
int IsSafeRootPath(const char* path);

// A path that stays inside its root: "." (the root itself), or components joined by single
// backslashes, none empty, "." or "..", none ending in a dot or a blank (Windows would drop them),
// no drive, no leading backslash, none of / : * ? " < > | or a control character; joined to a
// root of rootLength characters it fits a path buffer.
int IsSafeRelativePath(const char* path, size_t rootLength);

// Adds an entry, or updates the one of the same kind, root and path (letter case ignored) with
// the new size and checksum. 0 (record unchanged) when the path is not safe or the record is full.
int AddRecordEntry(UninstallRecord* record, int kind, int root, const char* path, uint32_t size, uint32_t crc);

// The root that fullPath lies in and the path relative to it ("." for a root itself) in
// relative (PathBufferSize): the root, or -1 when it lies in neither. The longer root wins when
// one lies inside the other. Letter case is ignored.
int LocateInRecord(const UninstallRecord* record, const char* fullPath, char* relative);

// The text of the record with its check line, into out: its length, or -1 when it does not fit.
int FormatRecord(const UninstallRecord* record, char* out, size_t outSize);

// Reads a record's text (length bytes, no NUL needed) into record; a RecordFault.
int ParseRecord(const char* text, size_t length, UninstallRecord* record);

// Adds what a later installation made (later) to the record of the earlier ones (into), which
// takes the later Start-menu folder: when that differs, the earlier folder's entries are dropped
// (the installer never removes a Start-menu folder, so the earlier one stays the user's). A file
// listed by both takes the later size and checksum. 0 when the installation folders differ or
// the entries do not fit (into is then unchanged).
int MergeRecords(UninstallRecord* into, const UninstallRecord* later);

// The order in which the entries are removed, as indices into record->Entries: every file in
// the order listed, then the folders, the deepest first (by the backslashes of root and path), so
// that a folder is emptied before it is tried. order has room for record->Count indices.
void RemovalOrder(const UninstallRecord* record, int* order);

// root + "\" + path (root alone for "."), into out (PathBufferSize); 0 when it does not fit.
int JoinRecordPath(const UninstallRecord* record, const RecordEntry* entry, char* out);

#ifdef _WIN32
// ---------------------------------------------------------------------------------------------
// Windows, for both programs.

// The size and Crc32 of the file's bytes as they are now: 1, or 0 when it cannot be read
// (GetLastError tells why).
int ReadFileSizeAndCrc(const char* path, uint32_t* size, uint32_t* crc);

// ---------------------------------------------------------------------------------------------
// Windows, the installer's side: one record of what this run makes, kept in memory and written
// whole at the end. Nothing is recorded before BeginRecord, so a /quick run records nothing.

// Starts the record of an interactive installation into InstallDir, with MenuDir.
void BeginRecord(void);

// A folder this run created (path full, or relative to the current directory).
void RecordMadeFolder(const char* path);

// A file this run created or replaced: data and size are its bytes; with null data the file is
// read back for them (a link the shell saved).
void RecordMadeFile(const char* path, const void* data, uint32_t size);

// Writes Uninstall.exe into InstallDir from resource 1000, name 2 (whole or reported).
void WriteUninstallProgram(void);

// Writes the record as Uninstall.dat into InstallDir, whole (or reported); a sound record of an
// earlier installation there is merged into it first.
void WriteUninstallRecord(void);
#endif
