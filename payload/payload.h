// The payload: the container resource, the unpacked archive image with its file directory,
// the per-file checksum and the -lh5- stream decoder. The byte layout of the container and the
// image, with its constants, is the payload format's (payloadformat.h).
//
// Everything here but the _WIN32 part (the resource and the static image area) is plain logic
// and builds natively too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "payloadformat.h"

// CRC-CCITT table (polynomial 0x1021, most significant bit first).
extern const uint16_t CrcTable[256];

// The checksum of length bytes, continuing from the register value start (0 for a fresh one).
uint16_t PayloadCrc16(const uint8_t* data, size_t length, uint16_t start);

// The same checksum, CrcSliceCount bytes a step over eight tables (4 KB): for the host tools,
// which check megabytes. The installer keeps the byte-at-a-time form and its one table.
enum { CrcSliceCount = 8 };
uint16_t PayloadCrc16Sliced(const uint8_t* data, size_t length, uint16_t start);

// CRC-32 (reflected, polynomial 0xEDB88320, preset and final inversion: "123456789" gives
// 0xCBF43926) of length bytes, continuing from the result of the bytes before them (0 for none):
// the checksum of installed files and of the uninstall record.
uint32_t Crc32(const uint8_t* data, size_t length, uint32_t previous);

// Decodes the method-0 input (u32 ImageSize, then the -lh5- stream) into image. Never reads past
// input + inputLength and never writes past image + capacity. Returns the number of bytes written
// (ImageSize when it fits, else capacity); every one of them is written, whatever the stream.
//
// A damaged stream gives wrong bytes but stays in bounds: missing stream bytes read as 0, bytes
// before the image start read as 0, a last match is cut at the end, counts and zero runs are cut
// at their alphabet, a short-form length above 16 leaves its symbol unused, the single symbol of
// a count-0 code outside its alphabet is taken as symbol 0, and an over-full length set decodes
// as symbol 0 from no bits. The decoder's state is one static record: not reentrant.
uint32_t DecodeStream(const uint8_t* input, size_t inputLength, uint8_t* image, uint32_t capacity);

// DecodeStream that tells how far it got, so that another thread can check the bytes already
// made while the rest is decoded: report(written, context) runs each time at least step more
// bytes are written, and once with the result at the end. The bytes below written are final (the
// decoder writes only at and after its position) and may be read while it goes on.
typedef void (*DecodeProgress)(uint32_t written, void* context);
uint32_t DecodeStreamReporting(const uint8_t* input, size_t inputLength, uint8_t* image, uint32_t capacity,
                               uint32_t step, DecodeProgress report, void* context);

// Expands method-1 word-run records into out; returns the number of bytes written. Records that
// describe more words than fit are cut at capacity.
uint32_t WordRunFill(const uint8_t* records, size_t recordsLength, uint8_t* out, uint32_t capacity);

// Expands a whole container into image; returns the number of valid image bytes (0 for an
// unknown method or an empty container, and the image is then left untouched).
uint32_t UnpackPayload(const uint8_t* container, size_t containerLength, uint8_t* image,
                       uint32_t capacity);

// One directory entry as the walk sees it. Data points into the image.
struct ArchiveEntry {
  uint32_t DataOffset;
  uint32_t DataSize;
  uint16_t DataCrc;
  const char* Path;
  const uint8_t* Data;
  int DataInImage;  // 0 when DataOffset/DataSize reach outside the image (Data is then null)
};

// Reads the entry at *cursor and advances the cursor past it (by 11 + strlen(Path)). Returns 0,
// with the cursor at imageSize and the entry cleared, when no complete entry with a
// NUL-terminated path lies inside the image; an entry whose data block does not lie inside it is
// returned with DataInImage 0.
int TakeArchiveEntry(const uint8_t* image, uint32_t imageSize, uint32_t* cursor, ArchiveEntry* entry);

// What CheckPayload finds wrong with an unpacked payload, the first fault that stops it from
// being installed as built:
//  - PayloadUnknownMethod: the container's Method is neither 0 nor 1, so nothing was unpacked;
//  - PayloadDirectoryCut: the image ends inside the directory: the fixed fields or the
//    NUL-terminated path of entry EntryNumber (counted from 1) do not lie wholly inside it
//    (this covers an empty container, whose image is empty);
//  - PayloadDataOutside: every entry lies inside the image, but the data block of entry
//    EntryNumber, Path, reaches outside it (the first such entry in directory order).
enum PayloadFault { PayloadSound, PayloadUnknownMethod, PayloadDirectoryCut, PayloadDataOutside };

struct PayloadFinding {
  int Fault;             // a PayloadFault
  uint32_t Method;       // PayloadUnknownMethod: the Method byte
  uint32_t EntryNumber;  // PayloadDirectoryCut, PayloadDataOutside: 1 for the first entry
  const char* Path;      // PayloadDataOutside: the entry's path, in the image; otherwise null
};

// Checks a container and the image that UnpackPayload made of it (imageSize valid bytes) against
// a directory of fileCount entries, before anything is written. Reads only inside both.
PayloadFinding CheckPayload(const uint8_t* container, size_t containerLength, const uint8_t* image,
                            uint32_t imageSize, uint32_t fileCount);

#ifdef _WIN32
// The installer's payload, once LocatePayload and UnpackInstallerPayload have run. The image area
// is PayloadImageSize bytes long (the enum of the generated payload_info.h, the exact image size
// of the built-in payload), zero-filled at start.
extern const uint8_t* PayloadContainer;  // null when the resource could not be found or locked
extern uint32_t PayloadContainerSize;    // 0 when there is no container
extern uint8_t PayloadImage[];
extern uint32_t UnpackedImageSize;       // bytes UnpackInstallerPayload filled; 0 without a container

// Finds, loads and locks resource type 1000, name 1; reports each failing step through AlertUser.
const uint8_t* LocatePayload(void);

// Unpacks PayloadContainer into PayloadImage (nothing when there is no container).
void UnpackInstallerPayload(void);

// Finds, loads and locks resource type 1000, name 2, the uninstall program in the container
// format (an archive image of one entry); null, with *size 0, when it cannot be had.
const uint8_t* LocateUninstallProgram(uint32_t* size);

// Reports a damaged payload once, through AlertUser, before any entry is written (CheckPayload
// over the unpacked image and FileCount entries). Nothing is reported when there is no container:
// LocatePayload has said so already. 1 when the payload is sound, 0 when it is damaged or missing.
int CheckInstallerPayload(void);
#endif
