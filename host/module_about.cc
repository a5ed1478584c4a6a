#include "host/module_about.h"

#include <cstdio>

#include "host/module_registration.h"
#include "platform/com/type_library.h"

namespace {

// Automation types as type-library listings name them.
std::string TypeName(VARTYPE type) {
  switch (type) {
    case VT_EMPTY:
      return "void";
    case VT_I4:
      return "long";
    case VT_R8:
      return "double";
    case VT_BSTR:
      return "BSTR";
    case VT_BOOL:
      return "VARIANT_BOOL";
    case VT_VARIANT:
      return "VARIANT";
    case VT_DISPATCH:
      return "IDispatch*";
    case VT_UNKNOWN:
      return "IUnknown*";
    default:
      return "VT_" + std::to_string(type);
  }
}

std::string VersionText(const uint16_t (&parts)[4]) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

std::string Hex4(unsigned value) {
  char text[8];
  snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void DescribeMember(const MemberDescription& member, std::string& out) {
  std::string line = "    " + Padded("id " + std::to_string(member.dispid), 8);
  if (member.kind == MemberDescription::Kind::kProperty) {
    line += "property  " + TypeName(member.type) + " " + member.name;
  } else {
    line += "method    " + TypeName(member.type) + " " + member.name + "(";
    for (size_t i = 0; i < member.params.size(); ++i) {
      if (i > 0) line += ", ";
      line += TypeName(member.params[i].type) + " " + member.params[i].name;
    }
    line += ")";
  }
  if (!member.help.empty()) line += "  // " + member.help;
  out += line + "\n";
}

void DescribeType(const TypeLibraryDescription& library, const TypeDescription& type,
                  std::string& out) {
  bool isClass = type.kind == TypeDescription::Kind::kCoClass;
  out += std::string("  ") + (isClass ? "coclass " : "dispinterface ") + type.name + " " +
         GuidToString(type.guid) + "\n";
  if (!type.help.empty()) out += "    help: " + type.help + "\n";
  for (const MemberDescription& member : type.members) DescribeMember(member, out);
  for (const TypeDescription::Implemented& implemented : type.implemented) {
    std::string attributes = implemented.isDefault ? "default" : "";
    if (implemented.isSource) attributes += attributes.empty() ? "source" : ", source";
    const TypeDescription* target = library.Find(implemented.iid);
    out += "    " + (attributes.empty() ? std::string() : "[" + attributes + "] ") +
           (target ? target->name + " " : std::string()) + GuidToString(implemented.iid) + "\n";
  }
}

}  // namespace

std::string DescribeModuleResources(const ModuleResources& resources) {
  std::string out;
  out += "String table:\n";
  for (const auto& [id, text] : resources.strings) {
    out += "  " + Padded(std::to_string(id), 6) + text + "\n";
  }
  if (const VersionBlock* version = resources.version) {
    out += "Version:\n";
    out += "  FileVersion     " + VersionText(version->fileVersion) + "\n";
    out += "  ProductVersion  " + VersionText(version->productVersion) + "\n";
    out += "  Translation     " + Hex4(version->language) + ", code page " +
           std::to_string(version->codePage) + "\n";
    for (const auto& [name, value] : version->strings) {
      out += "  " + (value.empty() ? name + ":" : Padded(name + ":", 18) + value) + "\n";
    }
  }
  if (const TypeLibraryDescription* library = resources.typeLibrary) {
    out += "Type library: " + library->name + " " + std::to_string(library->major) + "." +
           std::to_string(library->minor) + " " + GuidToString(library->libid) + ", locale " +
           std::to_string(library->lcid) + "\n";
    if (!library->help.empty()) out += "  help: " + library->help + "\n";
    for (const TypeDescription& type : library->types) DescribeType(*library, type, out);
  }
  return out;
}

int RunModuleAbout(const std::string& modulePath) {
  std::string error;
  HMODULE module = LoadLibrary(ModulePathForLoading(modulePath), &error);
  if (module == nullptr) {
    fprintf(stderr, "sendwell-host: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
    return 1;
  }
  const ModuleResources* resources = FindModuleResources(module);
  if (resources == nullptr) {
    fprintf(stderr, "sendwell-host: %s announces no resources\n", modulePath.c_str());
    FreeLibrary(module);
    return 1;
  }
  std::string text =
      "Module: " + GetModuleFileName(module) + "\n" + DescribeModuleResources(*resources);
  FreeLibrary(module);
  fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
