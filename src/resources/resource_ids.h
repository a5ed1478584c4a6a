// Resource identifiers of the module: strings, dialogs, pictures.
#ifndef SENDWELL_SRC_RESOURCES_RESOURCE_IDS_H_
#define SENDWELL_SRC_RESOURCES_RESOURCE_IDS_H_

// Strings.
constexpr int IDS_SENDWELL = 1;
constexpr int IDS_SENDWELL_PPG = 2;
constexpr int IDS_SENDWELL_PPG_CAPTION = 200;

// Dialogs.
constexpr int IDD_PROPPAGE_SENDWELL = 200;
constexpr int IDD_XFER_STATUS = 201;
constexpr int IDD_FILE_LIST = 209;
constexpr int IDD_ZIP_STATUS = 212;
constexpr int IDD_OVERWRITE_PROMPT = 215;
constexpr int IDD_STANDBY = 251;

// Pictures.
constexpr int IDB_SENDWELL = 1;  // the toolbox bitmap
constexpr int IDI_ABOUTDLL = 236;
constexpr int IDC_SLOT_CURSOR = 240;
constexpr int IDB_SLOT_EMPTY = 257;
constexpr int IDB_SLOT_FULL = 258;

#endif  // SENDWELL_SRC_RESOURCES_RESOURCE_IDS_H_
