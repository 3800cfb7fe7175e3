// The library's resources as data: string table, the existing-file dialog,
// the version block and the export ordinals.
#pragma once

#include "platform/win.h"

enum : win::UINT {
  IDS_CAPTION_RECV = 201,
  IDS_CAPTION_SEND = 202,
  IDS_PROTO_ZMODEM = 203,
  IDS_PROTO_XMODEM_SUM = 204,
  IDS_PROTO_XMODEM_CRC = 205,
  IDS_PROTO_XMODEM_1K = 206,
  IDS_PROTO_YMODEM = 207,
  IDS_PROTO_YMODEM_G = 208,
  IDS_FILE_FILTER = 209,
  IDS_SAVE_TITLE = 210,
  IDS_TIMEOUT_TEXT = 211,
  IDS_TIMEOUT_CAPTION = 212,
};

constexpr win::UINT IDD_TAVZMD_FILESELECT = 100;

// The tables behind the library's module handle.
const win::ModuleResources& TavZmdResources();

struct VersionBlock {
  const char* fileDescription;
  const char* internalName;
  const char* fileVersion;
  const char* productVersion;
};
extern const VersionBlock kTavZmdVersion;

struct ExportOrdinal {
  int ordinal;
  const char* decoratedName;
  const char* exportedName;
};
extern const ExportOrdinal kTavZmdExports[];
extern const int kTavZmdExportCount;
