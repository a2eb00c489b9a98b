// Loads a bitmap (WATERMRK, or the name given as the third parameter) from the program file given
// as the first parameter, as the wizard pages' bitmap controls do (LoadImageA, IMAGE_BITMAP, no
// flags), prints its size and colour depth and writes its pixels, read back with GetDIBits as
// 32-bit top-down rows (blue, green, red, 0), to the file given as the second parameter. Exit
// code 0, or 1 with the failing call printed.
#include <windows.h>
#include <stdio.h>

static unsigned char Pixels[4 * 1024 * 1024];

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    printf("usage: watermark_probe PROGRAM.EXE OUT.bgrx [NAME]\n");
    return 2;
  }
  HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    printf("LoadLibraryExA failed: error %lu\n", GetLastError());
    return 1;
  }
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(module, argc == 4 ? argv[3] : "WATERMRK", IMAGE_BITMAP, 0, 0, 0));
  if (!bitmap) {
    printf("LoadImageA failed: error %lu\n", GetLastError());
    return 1;
  }
  BITMAP info;
  if (!GetObjectA(bitmap, sizeof info, &info)) {
    printf("GetObjectA failed\n");
    return 1;
  }
  printf("bitmap %ld x %ld, %u bits per pixel\n", info.bmWidth, info.bmHeight, info.bmBitsPixel);
  if (4LL * info.bmWidth * info.bmHeight > static_cast<long long>(sizeof Pixels)) {
    printf("too large to read back\n");
    return 1;
  }
  BITMAPINFO format;
  ZeroMemory(&format, sizeof format);
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = info.bmWidth;
  format.bmiHeader.biHeight = -info.bmHeight;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, bitmap, 0, info.bmHeight, Pixels, &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (lines != info.bmHeight) {
    printf("GetDIBits read %d lines\n", lines);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  size_t size = 4 * static_cast<size_t>(info.bmWidth) * info.bmHeight;
  if (!out || fwrite(Pixels, 1, size, out) != size || fclose(out) != 0) {
    printf("cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
