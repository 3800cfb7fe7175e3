// The library's resources as data: the string table, the existing-file
// dialog, the version block and the export ordinals.
#include "resources/resources.h"

#include <iterator>

namespace {

// Constant tables that tie ids to texts, dialog layouts, version data and export names. The
// Japanese set is the main one and its last field points to the English set, so the single
// reference from TavZmdResources reaches both. The protocol names stand in the Japanese table
// only. TavZmdFileDialog turns the bars of the filter text into NULs, so a translation must keep
// the pairs and the closing bar.
const win::StringEntry kStrings[] = {
    {IDS_CAPTION_RECV, "ダウンロード中"},
    {IDS_CAPTION_SEND, "アップロード中"},
    {IDS_PROTO_ZMODEM, "ZMODEM"},
    {IDS_PROTO_XMODEM_SUM, "XMODEM(128Byte SUM)"},
    {IDS_PROTO_XMODEM_CRC, "XMODEM(128Byte CRC)"},
    {IDS_PROTO_XMODEM_1K, "XMODEM(1024Byte CRC)"},
    {IDS_PROTO_YMODEM, "YMODEM"},
    {IDS_PROTO_YMODEM_G, "YMODEM-G"},
    {IDS_FILE_FILTER, "全ファイル|*.*|LHAファイル|*.LZH|"},
    {IDS_SAVE_TITLE, "受信ファイル名の指定"},
    {IDS_TIMEOUT_TEXT, "ホストからデータが転送されてきません。\n処理を中断します"},
    {IDS_TIMEOUT_CAPTION, "タイムアウト"},
};

// Both labels share this id, so it cannot tell them apart.
constexpr win::WORD kStaticId = 0xFFFF;
// The leading 0x5 is WS_CHILD | WS_VISIBLE. Without WS_CHILD, CreateWindowRecord would not store
// the item's id.
constexpr win::DWORD kCentredStatic = 0x50020001;  // centred, first of a group
constexpr win::DWORD kDefaultButton = 0x50010001;  // default push button, tab stop
constexpr win::DWORD kButton = 0x50010000;         // push button, tab stop

// Buttons are 14 high and start 16 apart, at 30, 46, 62 and 78; the last ends at 92, inside the
// dialog's height of 98.
const win::DialogItem kFileSelectItems[] = {
    {kStaticId, "STATIC", kCentredStatic, 13, 4, 155, 10, "同名ファイルがすでに存在しています。"},
    {kStaticId, "STATIC", kCentredStatic, 12, 16, 156, 10, "以下の項目を選択してください。"},
    {1, "BUTTON", kDefaultButton, 10, 30, 160, 14, "上書きする"},
    {2, "BUTTON", kButton, 10, 46, 160, 14, "継続する"},
    {3, "BUTTON", kButton, 10, 62, 160, 14, "ファイル名の変更"},
    {4, "BUTTON", kButton, 10, 78, 160, 14, "受信キャンセル"},
};

// WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT; no system menu.
constexpr win::DWORD kFileSelectStyle = 0x90C00040;

// KupDlg is not among the system classes set up in window_class.cpp, so it must be registered
// before this dialog can be created.
const win::DialogTemplate kDialogs[] = {
    {IDD_TAVZMD_FILESELECT, kFileSelectStyle, 0, 0, 0, 180, 98, "KupDlg", "", 10, "fixedsys",
     kFileSelectItems, std::size(kFileSelectItems)},
};

// Ours: the texts people read, in English, for a user whose locale does
// not ask for Japanese. The protocol names are the same in both.
const win::StringEntry kEnglishStrings[] = {
    {IDS_CAPTION_RECV, "Receiving"},
    {IDS_CAPTION_SEND, "Sending"},
    {IDS_FILE_FILTER, "All files|*.*|LHA files|*.LZH|"},
    {IDS_SAVE_TITLE, "Name of the received file"},
    {IDS_TIMEOUT_TEXT, "No data is coming from the host.\nThe transfer is stopped."},
    {IDS_TIMEOUT_CAPTION, "Time-out"},
};

// Ids, order, styles and rectangles repeat those of kFileSelectItems, so a button means the same
// in either language. A change of layout belongs in both.
const win::DialogItem kEnglishFileSelectItems[] = {
    {kStaticId, "STATIC", kCentredStatic, 13, 4, 155, 10, "A file of this name exists already."},
    {kStaticId, "STATIC", kCentredStatic, 12, 16, 156, 10, "Choose what to do:"},
    {1, "BUTTON", kDefaultButton, 10, 30, 160, 14, "Overwrite it"},
    {2, "BUTTON", kButton, 10, 46, 160, 14, "Continue it"},
    {3, "BUTTON", kButton, 10, 62, 160, 14, "Rename the new file"},
    {4, "BUTTON", kButton, 10, 78, 160, 14, "Cancel the reception"},
};

// The same dialog id as in kDialogs: the caller asks for one dialog, whatever the language.
const win::DialogTemplate kEnglishDialogs[] = {
    {IDD_TAVZMD_FILESELECT, kFileSelectStyle, 0, 0, 0, 180, 98, "KupDlg", "", 10, "fixedsys",
     kEnglishFileSelectItems, std::size(kEnglishFileSelectItems)},
};

// Stands before kResources, which takes its address; its own null last field ends the chain.
const win::ModuleResources kEnglishResources{kEnglishStrings,     std::size(kEnglishStrings),
                                             kEnglishDialogs,     std::size(kEnglishDialogs),
                                             win::kLangEnglishUs, nullptr};

// The counts come from std::size, so a row added to a table needs no second change.
const win::ModuleResources kResources{kStrings,           std::size(kStrings),
                                      kDialogs,           std::size(kDialogs),
                                      win::kLangJapanese, &kEnglishResources};

}  // namespace

const win::ModuleResources& TavZmdResources() { return kResources; }

// This constant and the two below are visible to other sources only through their extern
// declarations in resources.h; a namespace-scope const is otherwise local to its source.
const VersionBlock kTavZmdVersion{"XYZ/MODEM処理", "TAVZMD32", "1.115", "4.170"};

// The number after @ is the size of the arguments in bytes: four of 4 bytes give @16, one gives
// @4.
const ExportOrdinal kTavZmdExports[] = {
    {1, "TavZmdZMODEM_R", "TavZmdZMODEM_R"},
    {2, "TavZmdZMODEM_S", "TavZmdZMODEM_S"},
    {3, "TavZmdXR_SUM", "TavZmdXR_SUM"},
    {4, "TavZmdXR_CRC", "TavZmdXR_CRC"},
    {5, "TavZmdXR_1K", "TavZmdXR_1K"},
    {6, "TavZmdXS_SUM", "TavZmdXS_SUM"},
    {7, "TavZmdXS_CRC", "TavZmdXS_CRC"},
    {8, "TavZmdXS_1K", "TavZmdXS_1K"},
    {9, "TvaZmdSetDumMes", "TvaZmdSetDumMes"},
    {10, "_KupDpmDialogProc@16", "KupDpmDialogProc"},
    {11, "_KupDpmDialogWindowProc@16", "KupDpmDialogWindowProc"},
    {12, "_KupDpmWindowProc@16", "KupDpmWindowProc"},
    {13, "_WEP@4", "WEP"},
};
// The header declares the array without a bound, so users of it need this count.
const int kTavZmdExportCount = static_cast<int>(std::size(kTavZmdExports));
