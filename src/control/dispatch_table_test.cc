// The control's automation interface, member by member: the dispatch ids a
// page's script and the type library rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/control/sendwell_ctrl.h"
#include "src/resources/identities.h"
#include "src/resources/module_resources.h"

namespace {

using Kind = MemberDescription::Kind;

// One row per automation member, giving what the code, the dispatch map and the type library must
// each agree on.
struct Member {
  DISPID dispid;
  // Comparing this constant with dispid catches a constant that no longer matches the interface
  // order.
  DISPID declared;  // the constant the control's code uses
  const char* name;
  Kind kind;
  VARTYPE type;  // a property's type, a method's result
  std::vector<std::string> params;
};

// Properties from 1, then methods from 16, in interface order.
const Member kMembers[] = {
    {1, dispidUsed, "Used", Kind::kProperty, VT_I4, {}},
    {2, dispidAcct, "Acct", Kind::kProperty, VT_BSTR, {}},
    {3, dispidSubAcct, "SubAcct", Kind::kProperty, VT_BSTR, {}},
    {4, dispidTargetSubAcct, "TargetSubAcct", Kind::kProperty, VT_BSTR, {}},
    {5, dispidFileID, "FileID", Kind::kProperty, VT_BSTR, {}},
    {6, dispidDownLoadedFileName, "DownLoadedFileName", Kind::kProperty, VT_BSTR, {}},
    {7, dispidDomain, "Domain", Kind::kProperty, VT_BSTR, {}},
    {8, dispidFolderID, "FolderID", Kind::kProperty, VT_BSTR, {}},
    {9, dispidDocTypes, "DocTypes", Kind::kProperty, VT_BSTR, {}},
    {10, dispidDocTypeNames, "DocTypeNames", Kind::kProperty, VT_BSTR, {}},
    {11, dispidSid, "Sid", Kind::kProperty, VT_BSTR, {}},
    {12, dispidLimit, "Limit", Kind::kProperty, VT_I4, {}},
    {13, dispidIsCrm, "isCrm", Kind::kProperty, VT_BSTR, {}},
    {14, dispidBkgd, "Bkgd", Kind::kProperty, VT_BSTR, {}},
    {15, dispidIgnoreLimit, "IgnoreLimit", Kind::kProperty, VT_BOOL, {}},
    {16, dispidSendFiles, "SendFiles", Kind::kMethod, VT_EMPTY, {}},
    {17, dispidEmptyList, "EmptyList", Kind::kMethod, VT_EMPTY, {}},
    {18, dispidRecvFile, "RecvFile", Kind::kMethod, VT_BOOL, {}},
    {19, dispidViewFile, "ViewFile", Kind::kMethod, VT_BOOL, {}},
    {20, dispidBrowse, "Browse", Kind::kMethod, VT_EMPTY, {}},
    {21, dispidGetFileCount, "GetFileCount", Kind::kMethod, VT_I4, {}},
    {22, dispidGetTempDir, "GetTempDir", Kind::kMethod, VT_BSTR, {}},
    {23, dispidCreateLocalVaultry, "CreateLocalVaultry", Kind::kMethod, VT_EMPTY, {}},
    {24, dispidUploadFiles, "UploadFiles", Kind::kMethod, VT_EMPTY, {}},
    {25, dispidInstallLocalVaultry, "InstallLocalVaultry", Kind::kMethod, VT_BOOL, {}},
    {26,
     dispidAddLocalFolder,
     "AddLocalFolder",
     Kind::kMethod,
     VT_EMPTY,
     {"folderName", "parentUID", "folderUID"}},
    {27,
     dispidDeleteLocalFolder,
     "DeleteLocalFolder",
     Kind::kMethod,
     VT_EMPTY,
     {"folderName", "folderUID"}},
    {28,
     dispidRenameLocalFolder,
     "RenameLocalFolder",
     Kind::kMethod,
     VT_EMPTY,
     {"newFolderName", "folderUID"}},
};

// Any failing HRESULT becomes DISPID_UNKNOWN, the value a name the control lacks must give.
DISPID IdOfName(IDispatch* object, const std::string& name) {
  // Widens byte by byte, one UTF-16 unit per char, which is right only for ASCII names; every
  // member name here is ASCII.
  std::u16string wide(name.begin(), name.end());
  const OLECHAR* names[] = {wide.c_str()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_NEUTRAL, &id);
  return SUCCEEDED(hr) ? id : DISPID_UNKNOWN;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower's argument in range for bytes above 127.
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(DispatchTableTest, EveryMemberHasItsDispidInTheCodeTheDispatchMapAndTheTypeLibrary) {
  CSendwellCtrl* control = new CSendwellCtrl();
  const TypeDescription* library = SendwellTypeLibrary().Find(DIID__DSendwell);
  ASSERT_NE(library, nullptr);
  // The counts must match exactly, so a member in the library but not in this table fails the
  // test.
  EXPECT_EQ(library->members.size(), std::size(kMembers));
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.declared, m.dispid);
    EXPECT_EQ(IdOfName(control, m.name), m.dispid);
    // Lookups must ignore case: the lower-case name maps to the same id.
    EXPECT_EQ(IdOfName(control, Lower(m.name)), m.dispid);
    const MemberDescription* described = library->FindMember(m.dispid);
    ASSERT_NE(described, nullptr);
    EXPECT_EQ(described->name, m.name);
    EXPECT_EQ(described->kind, m.kind);
    EXPECT_EQ(described->type, m.type);
    std::vector<std::string> params;
    for (const ParamDescription& p : described->params) {
      params.push_back(p.name);
      // Every method parameter in the interface is a BSTR.
      EXPECT_EQ(p.type, VT_BSTR) << p.name;
    }
    EXPECT_EQ(params, m.params);
    // Only properties are invoked, since a get runs no code beyond reading; invoking a method
    // would carry out its action.
    if (m.kind == Kind::kProperty) {
      // The dispatch map reads the property under this id, as its type.
      VARIANT value;
      VariantInit(&value);
      // A property get passes no arguments and no named arguments.
      DISPPARAMS none{nullptr, nullptr, 0, 0};
      ASSERT_EQ(control->Invoke(m.dispid, GUID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none,
                                &value, nullptr, nullptr),
                S_OK);
      // The returned VARIANT must carry the declared type; VariantClear then frees a returned
      // BSTR.
      EXPECT_EQ(value.vt, m.type);
      VariantClear(&value);
    }
  }
  // A name the control lacks must not map to any id.
  EXPECT_EQ(IdOfName(control, "NoSuchMember"), DISPID_UNKNOWN);
  control->Release();
}

TEST(DispatchTableTest, TheOneEventIsSendFilesCompleteWithDispidOne) {
  EXPECT_EQ(eventidSendFilesComplete, 1);
  const TypeDescription* events = SendwellTypeLibrary().Find(DIID__DSendwellEvents);
  ASSERT_NE(events, nullptr);
  // The events interface has exactly one member: a method with no parameters.
  ASSERT_EQ(events->members.size(), 1u);
  EXPECT_EQ(events->members[0].name, "SendFilesComplete");
  EXPECT_EQ(events->members[0].dispid, 1);
  EXPECT_EQ(events->members[0].kind, Kind::kMethod);
  EXPECT_TRUE(events->members[0].params.empty());
}

}  // namespace
