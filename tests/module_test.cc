// The module as a container sees it: loaded, registered, asked for objects
// by ProgID and driven through automation. Each test runs in its own process
// with its own TMPDIR and registry (see test_main.cc).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/com/class_objects.h"
#include "platform/com/module_loader.h"
#include "platform/com/type_library.h"
#include "platform/framework/ole_property_page.h"
#include "platform/registry/registry.h"
#include "platform/ui/backend.h"
#include "platform/ui/scripted_user.h"
#include "tests/support/dispatch.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BuildDir;
using testing_support::CallMethod;
using testing_support::GetProperty;
using testing_support::PathExists;
using testing_support::PutProperty;
using testing_support::ReadFile;
using testing_support::ScopedTempDir;
using testing_support::Value;
using testing_support::WriteFile;

constexpr char kProgID[] = "SENDWELL.SendwellCtrl.2";
constexpr char kCategories[] = "HKEY_CLASSES_ROOT\\Component Categories\\";
constexpr char kScripting[] = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
constexpr char kInitializing[] = "{7DD95802-9882-11CF-9FA9-00AA006C42C4}";

std::string ModulePath() { return BuildDir() + "/SendwellNewGUI.OCX"; }
std::string Workspace() { return std::string(getenv("TMPDIR")) + "/Kelmarsh/"; }

template <typename F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

RegistryTree ReadRegistry() {
  RegistryTree tree;
  EXPECT_EQ(RegistryStore(RegistryStore::DefaultPath()).Read(&tree), ERROR_SUCCESS);
  return tree;
}

class ModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ui::GetUser().Reset();
  }
  void TearDown() override {
    EXPECT_TRUE(ui::GetUser().errors().empty()) << ui::GetUser().errors()[0];
    CoUninitialize();
  }

  HMODULE Load(const std::string& path = ModulePath()) {
    std::string error;
    HMODULE module = LoadLibrary(path, &error);
    EXPECT_NE(module, nullptr) << error;
    return module;
  }
  HRESULT Register(HMODULE module) {
    return Export<DllRegisterServerFunction>(module, "DllRegisterServer")();
  }
  HRESULT Unregister(HMODULE module) {
    return Export<DllRegisterServerFunction>(module, "DllUnregisterServer")();
  }
  // A registered module and a new control from it.
  IDispatch* NewControl() {
    if (module_ == nullptr) {
      module_ = Load();
      EXPECT_EQ(Register(module_), S_OK);
    }
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(kProgID, &clsid), S_OK);
    IDispatch* control = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&control)),
              S_OK);
    return control;
  }

  HMODULE module_ = nullptr;
};

// Holds one reference to a control.
struct Control {
  IDispatch* p;
  ~Control() {
    if (p) p->Release();
  }
  IDispatch* operator->() { return p; }
  operator IDispatch*() { return p; }
};

TEST_F(ModuleTest, RegisteringTwiceSucceedsTwiceAndWritesTheClassesAndCategories) {
  HMODULE module = Load();
  EXPECT_EQ(Register(module), S_OK);
  EXPECT_EQ(Register(module), S_OK);
  RegistryTree tree = ReadRegistry();
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(kProgID, &clsid), S_OK);
  std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid);
  EXPECT_EQ(tree.FindValue(key, "")->text, "Sendwell Control");
  EXPECT_EQ(tree.FindValue(key + "\\InprocServer32", "")->text,
            std::filesystem::canonical(ModulePath()).string());
  EXPECT_EQ(tree.FindValue(key + "\\InprocServer32", "ThreadingModel")->text, "Apartment");
  EXPECT_EQ(tree.FindValue(key + "\\MiscStatus\\1", "")->text, std::to_string(0x20191));
  EXPECT_TRUE(tree.KeyExists(key + "\\Implemented Categories\\" + kScripting));
  EXPECT_TRUE(tree.KeyExists(key + "\\Implemented Categories\\" + kInitializing));
  EXPECT_EQ(tree.FindValue(std::string(kCategories) + kScripting, "409")->text,
            "Controls that are safely scriptable");
  EXPECT_EQ(tree.FindValue(std::string(kCategories) + kInitializing, "409")->text,
            "Controls safely initializable from persistent data");
  CLSID page;
  EXPECT_EQ(CLSIDFromProgID("SENDWELL.SendwellPropPage.1", &page), CO_E_CLASSSTRING)
      << "the page registers its class only, not its ProgID";
}

TEST_F(ModuleTest, UnregisteringLeavesBothCategoriesDefinedWithoutTheClass) {
  HMODULE module = Load();
  ASSERT_EQ(Register(module), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(kProgID, &clsid), S_OK);
  EXPECT_EQ(Unregister(module), S_OK);
  RegistryTree tree = ReadRegistry();
  EXPECT_TRUE(tree.KeyExists(std::string(kCategories) + kScripting));
  EXPECT_TRUE(tree.KeyExists(std::string(kCategories) + kInitializing));
  EXPECT_FALSE(tree.KeyExists("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid)));
  EXPECT_FALSE(tree.KeyExists(std::string("HKEY_CLASSES_ROOT\\") + kProgID));
  EXPECT_FALSE(tree.KeyExists("HKEY_CLASSES_ROOT\\TypeLib"));
  EXPECT_FALSE(tree.KeyExists("HKEY_CLASSES_ROOT\\Interface"));
  // Nothing left to remove: the type library step reports it.
  EXPECT_EQ(Unregister(module), SELFREG_E_TYPELIB);
}

TEST_F(ModuleTest, ATypeLibraryThatCannotBeRegisteredRegistersNoClass) {
  ScopedTempDir dir;
  std::string copy = dir.path() + "/SendwellNewGUI.OCX";
  std::filesystem::copy_file(ModulePath(), copy);
  HMODULE module = Load(copy);
  ASSERT_EQ(unlink(copy.c_str()), 0);  // the library is read from the module's file
  EXPECT_EQ(Register(module), SELFREG_E_TYPELIB);
  RegistryTree tree = ReadRegistry();
  EXPECT_FALSE(tree.KeyExists("HKEY_CLASSES_ROOT\\CLSID"));
  EXPECT_FALSE(tree.KeyExists(std::string("HKEY_CLASSES_ROOT\\") + kProgID));
}

TEST_F(ModuleTest, RegisteringIntoAStoreThatCannotBeWrittenFails) {
  ScopedTempDir dir;
  WriteFile(dir.path() + "/file", "in the way");
  setenv("SENDWELL_REGISTRY", (dir.path() + "/file/registry").c_str(), 1);
  HMODULE module = Load();
  EXPECT_EQ(Register(module), SELFREG_E_TYPELIB);
}

TEST_F(ModuleTest, RegisteringWhenTheWorkspaceCannotBeCreatedStillSucceeds) {
  ScopedTempDir dir;
  WriteFile(dir.path() + "/Kelmarsh", "a file where the workspace should be");
  setenv("TMPDIR", dir.path().c_str(), 1);
  HMODULE module = Load();
  EXPECT_EQ(Register(module), S_OK);
}

// What a killed process leaves: the folders of its own operations, each
// with a copy of a document in it.
void LeaveRunFolders(const std::string& tag) {
  std::string inner = std::string(getenv("TMPDIR")) + "/Vaultry/";
  mkdir(inner.c_str(), 0700);
  for (std::string folder :
       {Workspace() + "upload." + tag, Workspace() + "unpack." + tag, inner + "run." + tag}) {
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    WriteFile(folder + "/0.z", "an encrypted copy");
  }
}
int RunFoldersLeft(const std::string& tag) {
  std::string inner = std::string(getenv("TMPDIR")) + "/Vaultry/";
  return PathExists(Workspace() + "upload." + tag) + PathExists(Workspace() + "unpack." + tag) +
         PathExists(inner + "run." + tag);
}

TEST_F(ModuleTest, LoadAndUnloadDeletePlainFilesAndLeftRunFoldersButKeepOtherFolders) {
  std::string ws = Workspace();
  ASSERT_EQ(mkdir(ws.c_str(), 0700), 0);
  WriteFile(ws + "readonly.pcv", "stale");
  chmod((ws + "readonly.pcv").c_str(), 0400);
  mkdir((ws + "sub").c_str(), 0700);
  WriteFile(ws + "sub/inner", "kept");
  LeaveRunFolders("load");
  // A link with a run folder's name is removed, never followed.
  ScopedTempDir elsewhere;
  WriteFile(elsewhere.path() + "/precious", "user data");
  ASSERT_EQ(symlink(elsewhere.path().c_str(), (ws + "upload.link").c_str()), 0);
  HMODULE module = Load();
  EXPECT_FALSE(PathExists(ws + "readonly.pcv"));
  EXPECT_EQ(ReadFile(ws + "sub/inner"), "kept");
  EXPECT_EQ(RunFoldersLeft("load"), 0);
  EXPECT_EQ(ReadFile(elsewhere.path() + "/precious"), "user data");
  WriteFile(ws + "CMDFILE", "left over");
  LeaveRunFolders("unload");
  FreeLibrary(module);
  EXPECT_FALSE(PathExists(ws + "CMDFILE"));
  EXPECT_EQ(RunFoldersLeft("unload"), 0);
  EXPECT_EQ(ReadFile(ws + "sub/inner"), "kept");
}

TEST_F(ModuleTest, AWorkspaceInUseByAnotherProcessIsNotEmptied) {
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process of the module, in the middle of an upload.
    HMODULE module = LoadLibrary(ModulePath());
    WriteFile(Workspace() + "busy.pcv", "being sent");
    LeaveRunFolders("busy");
    char c = 'r';
    if (module == nullptr || write(ready[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) != 1) _exit(1);
    _exit(0);  // exits with the module still loaded, as a killed browser would
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  HMODULE module = Load();
  EXPECT_EQ(ReadFile(Workspace() + "busy.pcv"), "being sent");
  FreeLibrary(module);
  EXPECT_EQ(ReadFile(Workspace() + "busy.pcv"), "being sent");
  EXPECT_EQ(RunFoldersLeft("busy"), 3);
  ASSERT_EQ(write(done[1], "d", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Alone again: the next load cleans up what the other process left.
  FreeLibrary(Load());
  EXPECT_FALSE(PathExists(Workspace() + "busy.pcv"));
  EXPECT_EQ(RunFoldersLeft("busy"), 0);
}

TEST_F(ModuleTest, AWorkspaceThatIsALinkIsNeverEmptied) {
  ScopedTempDir elsewhere;
  WriteFile(elsewhere.path() + "/precious", "user data");
  ASSERT_EQ(
      symlink(elsewhere.path().c_str(), Workspace().substr(0, Workspace().size() - 1).c_str()), 0);
  HMODULE module = Load();
  FreeLibrary(module);
  EXPECT_EQ(ReadFile(elsewhere.path() + "/precious"), "user data");
}

TEST_F(ModuleTest, AFreshControlReadsEmptyAndSharesItsWorkspace) {
  Control a{NewControl()}, b{NewControl()};
  for (const char* name :
       {"Acct", "SubAcct", "TargetSubAcct", "FileID", "DownLoadedFileName", "Domain", "FolderID",
        "DocTypes", "DocTypeNames", "Sid", "isCrm", "Bkgd"}) {
    Value v;
    ASSERT_EQ(GetProperty(a, name, &v), S_OK) << name;
    EXPECT_EQ(v.v.vt, VT_BSTR) << name;
    EXPECT_EQ(v.text(), "") << name;
  }
  Value count, dirA, dirB, installed;
  EXPECT_EQ(CallMethod(a, "GetFileCount", {}, &count), S_OK);
  EXPECT_EQ(count.v.lVal, 0);
  EXPECT_EQ(CallMethod(a, "GetTempDir", {}, &dirA), S_OK);
  EXPECT_EQ(CallMethod(b, "GetTempDir", {}, &dirB), S_OK);
  EXPECT_EQ(dirA.text(), Workspace());
  EXPECT_EQ(dirA.text(), dirB.text());
  struct stat st;
  ASSERT_EQ(stat(Workspace().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(CallMethod(a, "InstallLocalVaultry", {}, &installed), S_OK);
  EXPECT_EQ(installed.v.vt, VT_BOOL);
  EXPECT_EQ(installed.v.boolVal, VARIANT_TRUE);
}

TEST_F(ModuleTest, WritingAnyPropertyButUsedMarksTheControlModified) {
  const char* names[] = {
      "Used",   "Acct",     "SubAcct",    "TargetSubAcct", "FileID", "DownLoadedFileName",
      "Domain", "FolderID", "DocTypes",   "DocTypeNames",  "Sid",    "Limit",
      "isCrm",  "Bkgd",     "IgnoreLimit"};
  for (const char* name : names) {
    Control c{NewControl()};
    ComPtr<IPersistStreamInit> persist;
    ASSERT_EQ(c->QueryInterface(IID_IPersistStreamInit, persist.receive_void()), S_OK);
    ASSERT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(PutProperty(c, name, Value(MakeI4(1))), S_OK) << name;
    EXPECT_EQ(persist->IsDirty(), std::string(name) == "Used" ? S_FALSE : S_OK) << name;
  }
}

TEST_F(ModuleTest, PropertiesConvertAsAutomationDoes) {
  Control c{NewControl()};
  struct Case {
    const char* name;
    Value written;
    Value read;
  };
  const Case cases[] = {
      {"Acct", Value(MakeI4(42)), Value(MakeBstr("42"))},
      {"Limit", Value(MakeBstr("12")), Value(MakeI4(12))},
      {"Limit", Value(MakeR8(2.5)), Value(MakeI4(2))},
      {"IgnoreLimit", Value(MakeI4(1)), Value(MakeBool(true))},
      {"IgnoreLimit", Value(MakeI4(0)), Value(MakeBool(false))},
      {"Used", Value(MakeBstr("-7")), Value(MakeI4(-7))},
      {"Bkgd", Value(MakeBstr("#336699")), Value(MakeBstr("336699"))},
      {"isCrm", Value(MakeBool(true)), Value(MakeBstr("True"))},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(PutProperty(c, k.name, k.written), S_OK) << k.name;
    Value got;
    ASSERT_EQ(GetProperty(c, k.name, &got), S_OK);
    EXPECT_EQ(got.v.vt, k.read.v.vt) << k.name;
    if (got.v.vt == VT_BSTR) {
      EXPECT_EQ(got.text(), k.read.text()) << k.name;
    } else if (got.v.vt == VT_I4) {
      EXPECT_EQ(got.v.lVal, k.read.v.lVal) << k.name;
    } else if (got.v.vt == VT_BOOL) {
      EXPECT_EQ(got.v.boolVal, k.read.v.boolVal) << k.name;
    }
  }
}

TEST_F(ModuleTest, TheBackgroundColourPaintsTheActivatedControl) {
  Control c{NewControl()};
  ComPtr<IOleObject> object;
  ASSERT_EQ(c->QueryInterface(IID_IOleObject, object.receive_void()), S_OK);
  ui::PageWindow* page = ui::GetBackend().CreatePage(200, 100);
  ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, page, 60, 40), S_OK);
  auto* window = static_cast<ui::ControlWindow*>(object->GetControlWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pixels().at(0, 0), 0xFFFFFFu);  // white until the page sets Bkgd
  struct Case {
    const char* bkgd;
    uint32_t pixel;
  };
  for (const Case& k : {Case{"#FF0000", 0xFF0000}, Case{"", 0x000000}, Case{"#FFF", 0xFFFF0F},
                        Case{"#336699", 0x336699}}) {
    ASSERT_EQ(PutProperty(c, "Bkgd", Value(MakeBstr(k.bkgd))), S_OK);
    EXPECT_EQ(window->pixels().at(59, 39), k.pixel) << k.bkgd;
  }
}

TEST_F(ModuleTest, DispatchErrorsAreTheAutomationOnes) {
  Control c{NewControl()};
  DISPID id;
  EXPECT_EQ(testing_support::DispIdOf(c, "nosuchthing", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(testing_support::DispIdOf(c, "gEtFiLeCoUnT", &id), S_OK);
  EXPECT_EQ(id, 21);
  EXPECT_EQ(PutProperty(c, "Limit", Value(MakeBstr("a lot"))), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(PutProperty(c, "Limit", Value(MakeR8(1e12))), DISP_E_OVERFLOW);
  EXPECT_EQ(CallMethod(c, "AddLocalFolder", {Value(MakeBstr("a"))}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallMethod(c, "AddLocalFolder",
                       {Value(MakeBstr("a")), Value(MakeI4(2)), Value(MakeBstr("c"))}),
            S_OK);  // a number converts to the text parameter
  EXPECT_EQ(CallMethod(c, "GetFileCount", {Value(MakeI4(1))}), DISP_E_BADPARAMCOUNT);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(c->Invoke(99, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(ModuleTest, SavedStateCarriesNoneOfTheProperties) {
  Control c{NewControl()};
  ASSERT_EQ(PutProperty(c, "Acct", Value(MakeBstr("A1"))), S_OK);
  ASSERT_EQ(PutProperty(c, "Limit", Value(MakeI4(5))), S_OK);
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(c->QueryInterface(IID_IPersistStreamInit, persist.receive_void()), S_OK);
  std::string state;
  ASSERT_EQ(persist->Save(&state, TRUE), S_OK);
  EXPECT_EQ(state.find("A1"), std::string::npos);
  ASSERT_EQ(PutProperty(c, "Acct", Value(MakeBstr("A2"))), S_OK);
  ASSERT_EQ(persist->Load(state), S_OK);
  Value acct;
  GetProperty(c, "Acct", &acct);
  EXPECT_EQ(acct.text(), "A2");

  Control fresh{NewControl()};
  ComPtr<IPersistStreamInit> freshPersist;
  ASSERT_EQ(fresh->QueryInterface(IID_IPersistStreamInit, freshPersist.receive_void()), S_OK);
  ASSERT_EQ(freshPersist->Load(state), S_OK);
  Value limit;
  GetProperty(fresh, "Limit", &limit);
  EXPECT_EQ(limit.v.lVal, 0);
  EXPECT_EQ(freshPersist->Load("not saved state"), E_FAIL);
}

TEST_F(ModuleTest, ThePropertiesVerbShowsOneGeneralTabThatChangesNothing) {
  Control c{NewControl()};
  ASSERT_EQ(PutProperty(c, "Acct", Value(MakeBstr("A1"))), S_OK);
  ComPtr<IPersistStreamInit> persist;
  ASSERT_EQ(c->QueryInterface(IID_IPersistStreamInit, persist.receive_void()), S_OK);
  std::string before;
  persist->Save(&before, TRUE);
  for (int button : {kPropertyFrameApplyId, ui::IDOK}) {
    ui::GetUser().AnswerWindow("Sendwell Control Properties", [button](ui::UserWindow& w) {
      EXPECT_EQ(w.items(kPropertyFrameTabId), std::vector<std::string>{"General"});
      EXPECT_EQ(w.text(ui::IDC_STATIC),
                "TODO: Place controls to manipulate properties of Sendwell Control on this "
                "dialog.");
      w.click(button);
      if (button != ui::IDOK) w.click(ui::IDOK);
    });
    ComPtr<IOleObject> object;
    ASSERT_EQ(c->QueryInterface(IID_IOleObject, object.receive_void()), S_OK);
    EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, 0, 0), S_OK);
  }
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  Value acct;
  GetProperty(c, "Acct", &acct);
  EXPECT_EQ(acct.text(), "A1");
  ASSERT_EQ(ui::GetUser().log().size(), 2u);
  EXPECT_EQ(ui::GetUser().log()[0].kind, "dialog");
  EXPECT_EQ(ui::GetUser().log()[0].result, ui::IDOK);
}

TEST_F(ModuleTest, TheRegisteredTypeLibraryDescribesTheInterface) {
  Control c{NewControl()};
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(c->GetTypeInfo(0, LOCALE_NEUTRAL, info.receive()), S_OK);
  const TypeDescription& dispatch = info->Description();
  EXPECT_EQ(dispatch.name, "_DSendwell");
  EXPECT_EQ(dispatch.help, "Dispatch interface for Sendwell Control");
  EXPECT_EQ(dispatch.members.size(), 28u);
  EXPECT_EQ(dispatch.FindMember("IgnoreLimit")->dispid, 15);
  EXPECT_EQ(dispatch.FindMember("IgnoreLimit")->type, VT_BOOL);
  EXPECT_EQ(dispatch.FindMember(16)->name, "SendFiles");
  const MemberDescription* rename = dispatch.FindMember("RenameLocalFolder");
  ASSERT_EQ(rename->params.size(), 2u);
  EXPECT_EQ(rename->params[0].name, "newFolderName");
  EXPECT_EQ(rename->kind, MemberDescription::Kind::kMethod);

  ComPtr<IProvideClassInfo> provide;
  ASSERT_EQ(c->QueryInterface(IID_IProvideClassInfo, provide.receive_void()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(provide->GetClassInfo(coclass.receive()), S_OK);
  EXPECT_EQ(coclass->Description().name, "Sendwell");
  ComPtr<ITypeLib> library;
  ASSERT_EQ(coclass->GetContainingTypeLib(library.receive()), S_OK);
  EXPECT_EQ(library->Description().name, "SENDWELLLib");
  EXPECT_EQ(library->Description().help, "Sendwell ActiveX Control module");
  const auto& implemented = coclass->Description().implemented;
  ASSERT_EQ(implemented.size(), 2u);
  EXPECT_TRUE(implemented[1].isSource);
  const TypeDescription* events = library->Description().Find(implemented[1].iid);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->FindMember("SendFilesComplete")->dispid, 1);
}

TEST_F(ModuleTest, EventSinksConnectThroughTheConnectionPoint) {
  Control c{NewControl()};
  ComPtr<IProvideClassInfo> provide;
  ASSERT_EQ(c->QueryInterface(IID_IProvideClassInfo, provide.receive_void()), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(provide->GetClassInfo(coclass.receive()), S_OK);
  IID events = coclass->Description().implemented[1].iid;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(c->QueryInterface(IID_IConnectionPointContainer, container.receive_void()), S_OK);
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, point.receive()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(container->FindConnectionPoint(events, point.receive()), S_OK);
  uint32_t cookie = 0;
  // The control itself is a dispatch object, good enough as a sink here.
  ASSERT_EQ(point->Advise(c.p, &cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
}

TEST_F(ModuleTest, TheModuleCanBeUnloadedOnlyWhenNoObjectLives) {
  Control c{NewControl()};
  auto canUnload = Export<DllCanUnloadNowFunction>(module_, "DllCanUnloadNow");
  EXPECT_EQ(canUnload(), S_FALSE);
  c.p->Release();
  c.p = nullptr;
  EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
