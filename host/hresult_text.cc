#include "host/hresult_text.h"

namespace {

struct KnownResult {
  HRESULT hr;
  const char* meaning;
};

// 0x80040200 is left out on purpose: it means a failed type-library
// registration or a missing connection, depending on who returns it.
constexpr KnownResult kKnownResults[] = {
    {E_NOTIMPL, "not implemented"},
    {E_NOINTERFACE, "no such interface"},
    {E_POINTER, "invalid pointer"},
    {E_FAIL, "unspecified failure"},
    {E_UNEXPECTED, "unexpected failure"},
    {E_ACCESSDENIED, "access denied"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_INVALIDARG, "invalid argument"},
    {CLASS_E_NOAGGREGATION, "class cannot be aggregated"},
    {CLASS_E_CLASSNOTAVAILABLE, "class not available"},
    {REGDB_E_READREGDB, "cannot read the registry"},
    {REGDB_E_WRITEREGDB, "cannot write the registry"},
    {REGDB_E_CLASSNOTREG, "class not registered"},
    {CO_E_NOTINITIALIZED, "COM not initialised"},
    {CO_E_CLASSSTRING, "invalid class string"},
    {CO_E_DLLNOTFOUND, "module not found"},
    {CO_E_ERRORINDLL, "error in the module"},
    {DISP_E_UNKNOWNINTERFACE, "unknown interface"},
    {DISP_E_MEMBERNOTFOUND, "member not found"},
    {DISP_E_PARAMNOTFOUND, "parameter not found"},
    {DISP_E_TYPEMISMATCH, "type mismatch"},
    {DISP_E_UNKNOWNNAME, "unknown name"},
    {DISP_E_EXCEPTION, "exception occurred"},
    {DISP_E_OVERFLOW, "out of present range"},
    {DISP_E_BADINDEX, "invalid index"},
    {DISP_E_BADPARAMCOUNT, "wrong number of arguments"},
    {TYPE_E_REGISTRYACCESS, "type library registry access failed"},
    {TYPE_E_LIBNOTREGISTERED, "type library not registered"},
    {TYPE_E_ELEMENTNOTFOUND, "element not found"},
    {TYPE_E_CANTLOADLIBRARY, "cannot load the type library"},
    {CONNECT_E_CANNOTCONNECT, "cannot connect"},
};

}  // namespace

std::string DescribeHResult(HRESULT hr) {
  for (const KnownResult& known : kKnownResults) {
    if (known.hr == hr) return HResultText(hr) + " (" + known.meaning + ")";
  }
  return HResultText(hr);
}
