/*
 * Builds the module's resource set once, in function-local statics filled by lambdas on first
 * call: the type-library description, the version block and the combined set. The combined set
 * stores pointers to dialog templates, control names, bitmaps and icons held in their own statics,
 * so each pointer stays valid for the life of the process.
 */
#include "src/resources/module_resources.h"

#include "src/control/sendwell_ctrl.h"
#include "src/resources/identities.h"
#include "src/resources/resource_ids.h"

const TypeLibraryDescription& SendwellTypeLibrary() {
  static const TypeLibraryDescription library = [] {
    TypeLibraryDescription lib;
    lib.libid = LIBID_SENDWELLLib;
    lib.major = kTypeLibMajor;
    lib.minor = kTypeLibMinor;
    // UnregisterServer passes LOCALE_NEUTRAL as a literal, so changing the locale here needs the
    // same change there.
    lib.lcid = LOCALE_NEUTRAL;
    lib.name = "SENDWELLLib";
    lib.help = "Sendwell ActiveX Control module";
    // The dispatch and event interfaces are described from the control's dispatch map and event
    // map, so the library follows whatever those maps hold.
    lib.types.push_back({TypeDescription::Kind::kDispatch,
                         DIID__DSendwell,
                         "_DSendwell",
                         "Dispatch interface for Sendwell Control",
                         DescribeDispatchMap(CSendwellCtrl::DispatchMapOf()),
                         {}});
    lib.types.push_back({TypeDescription::Kind::kDispatch,
                         DIID__DSendwellEvents,
                         "_DSendwellEvents",
                         "Event interface for Sendwell Control",
                         DescribeEventMap(CSendwellCtrl::EventMapOf()),
                         {}});
    // The coclass lists both interfaces, and their entries differ only in the last flag: false for
    // the dispatch interface, true for the events.
    lib.types.push_back({TypeDescription::Kind::kCoClass,
                         CLSID_Sendwell,
                         "Sendwell",
                         "Sendwell Control",
                         {},
                         {{DIID__DSendwell, true, false}, {DIID__DSendwellEvents, true, true}}});
    return lib;
  }();
  return library;
}

namespace {

const VersionBlock& Version() {
  // The numeric file and product versions are repeated as the FileVersion and ProductVersion
  // strings, so a version change must touch all four.
  static const VersionBlock version = {{4, 2, 1, 185},
                                       {4, 2, 1, 185},
                                       0x0409,
                                       1200,
                                       {
                                           {"CompanyName", ""},
                                           {"FileDescription", "Sendwell ActiveX Control Module"},
                                           {"FileVersion", "4, 2, 1, 185"},
                                           {"InternalName", "Sendwell"},
                                           {"LegalCopyright", ""},
                                           {"OriginalFilename", "SendwellNewGUI.OCX"},
                                           {"ProductName", "Sendwell ActiveX Control Module"},
                                           {"ProductVersion", "4, 2, 1, 185"},
                                       }};
  return version;
}

}  // namespace

const ModuleResources& SendwellResources() {
  static const ModuleResources resources = [] {
    ModuleResources r;
    r.strings = {
        {IDS_SENDWELL, "Sendwell Control"},
        {IDS_SENDWELL_PPG, "Sendwell Property Page"},
        {IDS_SENDWELL_PPG_CAPTION, "General"},
    };
    r.typeLibrary = &SendwellTypeLibrary();
    r.version = &Version();
    // Each key is the id its template carries, and the name test looks dialogs up by that key.
    r.dialogs = {
        {IDD_PROPPAGE_SENDWELL, &PropPageDialog()},
        {IDD_FILE_LIST, &FileListDialog()},
        {IDD_ZIP_STATUS, &ZipStatusDialog()},
        {IDD_XFER_STATUS, &XferStatusDialog()},
        {IDD_STANDBY, &StandbyDialog()},
        {IDD_OVERWRITE_PROMPT, &OverwritePromptDialog()},
    };
    // The control-name test checks that this points at DialogControlNames itself.
    r.controlIds = &DialogControlNames();
    r.bitmaps = {
        {IDB_SENDWELL, &ToolboxBitmap()},
        {IDB_SLOT_EMPTY, &SlotEmptyBitmap()},
        {IDB_SLOT_FULL, &SlotFullBitmap()},
    };
    r.cursors = {{IDC_SLOT_CURSOR, &SlotCursor()}};
    r.icons = {{IDI_ABOUTDLL, {&IconLarge(), &IconSmall()}}};
    return r;
  }();
  return resources;
}
