// The payload in the running installer: the container resource, locked in place for the whole
// run, and the static image area it unpacks into.
#include <windows.h>

#include "base.h"
#include "payload.h"
#include "payload_info.h"  // generated: FileCount and PayloadImageSize of the built-in payload
#include "../resources/resource.h"

static_assert(RT_KX_PAYLOAD == 1000 && IDR_KX_PAYLOAD == 1, "the payload is resource type 1000, name 1");
static_assert(static_cast<uint32_t>(PayloadImageSize) >= static_cast<uint32_t>(ImageHeaderSize), "the image holds at least its header");

const uint8_t* PayloadContainer;
uint32_t PayloadContainerSize;
// Exactly the built-in image: a damaged stream's last match is cut at the end, never run past it.
uint8_t PayloadImage[PayloadImageSize];
uint32_t UnpackedImageSize;

// Each failing step is reported, and every later step then fails with it: a step is skipped
// rather than handed a null handle, so a failed find reports all three messages, a failed load
// the last two.
const uint8_t* LocatePayload(void) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_KX_PAYLOAD), MAKEINTRESOURCEA(RT_KX_PAYLOAD));
  if (!found) AlertUser("Unable to locate compressed file data resource");
  DWORD size = found ? SizeofResource(nullptr, found) : 0;

  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  if (!loaded) AlertUser("Unable to load compressed file data resource");

  const void* locked = loaded ? LockResource(loaded) : nullptr;
  if (!locked) AlertUser("Unable to lock compressed file data resource");

  PayloadContainer = static_cast<const uint8_t*>(locked);
  PayloadContainerSize = locked ? size : 0;
  return PayloadContainer;
}

const uint8_t* LocateUninstallProgram(uint32_t* size) {
  *size = 0;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_KX_UNINSTALL), MAKEINTRESOURCEA(RT_KX_PAYLOAD));
  HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* locked = loaded ? LockResource(loaded) : nullptr;
  if (locked) *size = SizeofResource(nullptr, found);
  return static_cast<const uint8_t*>(locked);
}

void UnpackInstallerPayload(void) {
  if (!PayloadContainer) return;  // reported by LocatePayload; the image stays zero-filled
  UnpackedImageSize = UnpackPayload(PayloadContainer, PayloadContainerSize, PayloadImage, PayloadImageSize);
}

int CheckInstallerPayload(void) {
  if (!PayloadContainer) return 0;
  PayloadFinding finding =
      CheckPayload(PayloadContainer, PayloadContainerSize, PayloadImage, UnpackedImageSize, FileCount);
  switch (finding.Fault) {
    case PayloadUnknownMethod:
      AlertUser("Damaged installer: its payload has the unknown method %i, so it holds no files", finding.Method);
      break;
    case PayloadDirectoryCut:
      AlertUser("Damaged installer: its archive image (%i bytes) ends inside entry %i of %i of the file directory",
                UnpackedImageSize, finding.EntryNumber, FileCount);
      break;
    case PayloadDataOutside:
      AlertUser("Damaged installer: the data of file %s lies outside its archive image", finding.Path);
      break;
    default:
      return 1;
  }
  return 0;
}
