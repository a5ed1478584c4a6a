// COleControlModule: the module object of a control module, its class
// factories, and the framework's registration helpers.
//
// A module defines one module object and one CModuleLifetime right after
// it: when the module is loaded the lifetime announces the module's
// resources and runs InitInstance; when it is unloaded (or the process
// exits) it runs ExitInstance. Class factories are static objects of the
// module; AfxDllGetClassObject finds them by class id. The framework counts
// live objects and server locks for AfxDllCanUnloadNow. One module object
// per process; everything on the thread that loads the module.
#ifndef SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_MODULE_H_
#define SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_MODULE_H_

#include <functional>
#include <string>

#include "platform/com/module_loader.h"
#include "platform/com/unknown.h"
#include "platform/ui/dialog_template.h"

class COleControlModule {
 public:
  COleControlModule();
  virtual ~COleControlModule();
  COleControlModule(const COleControlModule&) = delete;
  COleControlModule& operator=(const COleControlModule&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // The module's constant resources.
  virtual const ModuleResources& Resources() const = 0;

  // The module file's path, and its name without folder and extension (the
  // application name).
  std::string ModuleFile() const;
  std::string AppName() const;
};

// Starts and stops a module object with the module's load and unload.
class CModuleLifetime {
 public:
  explicit CModuleLifetime(COleControlModule& module);
  ~CModuleLifetime();

 private:
  COleControlModule& module_;
};

// The loaded module object, or nullptr.
COleControlModule* AfxGetModule();
// From the current module's resources: "" or nullptr when missing.
std::string AfxLoadString(int id);
const ui::DialogTemplate* AfxFindDialog(int id);
const ui::Bitmap* AfxFindBitmap(int id);
const ui::Bitmap* AfxFindCursor(int id);

// Live objects and server locks, for DllCanUnloadNow.
void AfxOleLockApp();
void AfxOleUnlockApp();

class COleObjectFactory : public IClassFactory {
 public:
  using Creator = std::function<IUnknown*()>;
  // `create` returns a new object holding one reference.
  COleObjectFactory(const CLSID& clsid, std::string progid, Creator create);
  virtual ~COleObjectFactory();

  const CLSID& clsid() const { return clsid_; }
  const std::string& progid() const { return progid_; }
  virtual BOOL UpdateRegistry(BOOL bRegister) = 0;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  // Runs UpdateRegistry of every factory; FALSE at the first failure.
  static BOOL UpdateRegistryAll(BOOL bRegister);

 private:
  CLSID clsid_;
  std::string progid_;
  Creator create_;
};

HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
HRESULT AfxDllCanUnloadNow();

// Registration helpers. Each writes or removes its keys in one registry
// transaction and returns FALSE when the store cannot be changed.
constexpr uint32_t afxRegInsertable = 0x1;
constexpr uint32_t afxRegApartmentThreading = 0x2;
BOOL AfxOleRegisterControlClass(const CLSID& clsid, const std::string& progid, int typeNameId,
                                int toolboxBitmapId, uint32_t flags, uint32_t miscStatus,
                                REFGUID libid, uint16_t major, uint16_t minor);
BOOL AfxOleRegisterPropertyPageClass(const CLSID& clsid, int typeNameId);
BOOL AfxOleUnregisterClass(const CLSID& clsid, const std::string& progid);
BOOL AfxOleRegisterTypeLib(REFGUID libid);
BOOL AfxOleUnregisterTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID lcid);

#endif  // SENDWELL_PLATFORM_FRAMEWORK_OLE_CONTROL_MODULE_H_
