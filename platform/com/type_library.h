// Type libraries: the description of a module's automation interfaces, kept
// as the module's own data, and their registration.
//
// A module describes its library once, as a constant TypeLibraryDescription
// among its resources (module_loader.h). RegisterTypeLib records it under
// HKEY_CLASSES_ROOT\TypeLib and \Interface; LoadRegTypeLib finds the
// registered module again by the library id and reads the description from
// it, loading the module when it is not loaded yet.
#ifndef SENDWELL_PLATFORM_COM_TYPE_LIBRARY_H_
#define SENDWELL_PLATFORM_COM_TYPE_LIBRARY_H_

#include <string>
#include <vector>

#include "platform/com/unknown.h"

struct ParamDescription {
  std::string name;
  VARTYPE type;
};

struct MemberDescription {
  enum class Kind { kProperty, kMethod };
  DISPID dispid;
  std::string name;
  Kind kind;
  VARTYPE type;  // the property's type or the method's result; VT_EMPTY for none
  std::vector<ParamDescription> params;
  std::string help;
};

struct TypeDescription {
  enum class Kind { kDispatch, kCoClass };
  struct Implemented {
    GUID iid;
    bool isDefault;
    bool isSource;
  };
  Kind kind;
  GUID guid;
  std::string name;
  std::string help;
  std::vector<MemberDescription> members;  // dispatch interfaces
  std::vector<Implemented> implemented;    // coclasses

  const MemberDescription* FindMember(DISPID dispid) const;
  // Without regard to case.
  const MemberDescription* FindMember(std::string_view name) const;
};

struct TypeLibraryDescription {
  GUID libid;
  uint16_t major;
  uint16_t minor;
  LCID lcid;
  std::string name;
  std::string help;
  std::vector<TypeDescription> types;

  const TypeDescription* Find(const GUID& guid) const;
};

// A new ITypeLib over `description`, which must outlive it (module data
// outlives every object of its module).
HRESULT CreateTypeLib(const TypeLibraryDescription* description, ITypeLib** library);

// Reads the TYPELIB resource of the module file at `path`, loading the module
// if needed. TYPE_E_CANTLOADLIBRARY when the file is missing or has none.
HRESULT LoadTypeLib(const std::string& path, ITypeLib** library);
HRESULT LoadRegTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID lcid,
                       ITypeLib** library);
// Records the library of the module at `path` (one registry transaction).
HRESULT RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& helpDir);
// TYPE_E_REGISTRYACCESS when that version is not registered.
HRESULT UnRegisterTypeLib(REFGUID libid, uint16_t major, uint16_t minor, LCID lcid);

#endif  // SENDWELL_PLATFORM_COM_TYPE_LIBRARY_H_
