// Loading modules and reading their resources.
//
// A module's resources (strings, dialog templates, pictures, the version
// block, the type library) are constant data compiled into it. The module
// announces them while it loads, from a static initialiser, with
// RegisterModuleResources; anyone holding the module's handle or path can
// then read them, as a Windows program reads resources from an image.
#ifndef SENDWELL_PLATFORM_COM_MODULE_LOADER_H_
#define SENDWELL_PLATFORM_COM_MODULE_LOADER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TypeLibraryDescription;
namespace ui {
struct DialogTemplate;
struct Bitmap;
}  // namespace ui

using HMODULE = void*;  // the dynamic loader's handle

struct VersionBlock {
  uint16_t fileVersion[4];
  uint16_t productVersion[4];
  uint16_t language;                                         // 0x0409
  uint16_t codePage;                                         // 1200
  std::vector<std::pair<std::string, std::string>> strings;  // in resource order
};

// The names under which a page script reaches a dialog's controls
// (ids.<name>.<control name>); the numbers are the template's.
struct DialogControlIds {
  int dialogId;
  std::string name;
  std::vector<std::pair<std::string, int>> controls;
};

struct ModuleResources {
  std::map<int, std::string> strings;
  const TypeLibraryDescription* typeLibrary = nullptr;  // TYPELIB 1
  const VersionBlock* version = nullptr;
  std::map<int, const ui::DialogTemplate*> dialogs;
  const std::vector<DialogControlIds>* controlIds = nullptr;
  std::map<int, const ui::Bitmap*> bitmaps;
  std::map<int, const ui::Bitmap*> cursors;
  std::map<int, std::vector<const ui::Bitmap*>> icons;  // icon groups
};

// Called by a module while it loads: `resources` lives in the module, and
// the module's file is found from its address.
void RegisterModuleResources(const ModuleResources* resources);
void UnregisterModuleResources(const ModuleResources* resources);

// nullptr when the file cannot be loaded; dlerror's text in `error`.
HMODULE LoadLibrary(const std::string& path, std::string* error = nullptr);
void FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, const char* name);
// The absolute path of the loaded module file.
std::string GetModuleFileName(HMODULE module);

// The resources of a loaded module, found by its handle or by its file
// (compared as canonical paths); nullptr when it announced none.
const ModuleResources* FindModuleResources(HMODULE module);
const ModuleResources* FindModuleResourcesByPath(const std::string& path);
// The file of the module that contains `address`.
std::string ModulePathOfAddress(const void* address);

#endif  // SENDWELL_PLATFORM_COM_MODULE_LOADER_H_
