// File extraction: writes the archive's entries under the current directory, creating folders,
// checking the CRC, stamping ReleaseStamp, and asking before an existing different file is
// replaced.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "base.h"

// The lines of the replace question: path, size, date and time; 299 characters and the NUL.
enum { FileLineSize = 300 };

// Plain logic: 1 when the path lies in an example set whose Select flag is 0 (a case-sensitive
// search for "Demomsdev\", "Demomsvc\", "Demobc\" and "Demowat\"), 0 when it is to be written.
int IsExcludedExample(const InstallStateRecord* state, const char* path);

#ifdef _WIN32
#include <windows.h>

// Handles the directory entry at InstallState.DirectoryCursor and advances the cursor.
void ExtractNextEntry(void);

// Opens the entry's output file for writing (asking through ConfirmReplace when it exists);
// INVALID_HANDLE_VALUE when the entry is to be skipped (the reason has been reported, or the
// user chose to keep the file).
HANDLE OpenTargetFile(const char* path, const uint8_t* data, uint32_t size);

// Creates the missing folders above the path's last component, top-down; non-zero when the
// folder that directly holds it was created by this call. When it returns 0, GetLastError is the
// error of the last directory attempt.
int EnsureParentDirs(const char* path);

// Compares an existing file with the archive data and asks the user when they differ:
// 1 to replace, 0 to keep. Does not return when the user ends the installation.
int ConfirmReplace(const char* path, const uint8_t* data, uint32_t size);

// "path size bytes date time" in the user's formats, cut to fit lineSize (always terminated).
void DescribeFile(char* line, size_t lineSize, const char* path, uint32_t size, const SYSTEMTIME* time);
#endif
