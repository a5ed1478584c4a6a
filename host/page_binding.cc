#include "host/page_binding.h"

#include <cstdio>

#include "host/control_binding.h"
#include "host/hresult_text.h"
#include "host/js_text.h"
#include "host/page_backend.h"
#include "host/script_arguments.h"
#include "host/script_error.h"
#include "host/script_host.h"

namespace {

// Control windows larger than this are refused rather than allocated.
constexpr int kMaxControlSide = 4096;

// ---- C++ helpers.

bool Embed(ScriptHost& host, uint32_t id, int width, int height, ErrorText* error) {
  ui::PageWindow* page = host.EnsurePage(width, height);
  if (page == nullptr) {
    error->Set("page.embed: the page has been closed");
    return false;
  }
  ScriptedControl* control = host.FindControl(id);
  HRESULT hr = control->DoVerb(OLEIVERB_INPLACEACTIVATE, page, width, height);
  if (FAILED(hr)) {
    error->Format("page.embed: %s could not be activated: %s", control->progid().c_str(),
                  DescribeHResult(hr).c_str());
    return false;
  }
  return true;
}

bool ShowProperties(ScriptHost& host, uint32_t id, ErrorText* error) {
  ScriptedControl* control = host.FindControl(id);
  ui::Window* owner = host.pageClosed() ? nullptr : host.page();
  HRESULT hr = control->DoVerb(OLEIVERB_PROPERTIES, owner, 0, 0);
  if (FAILED(hr)) {
    error->Format("page.properties: %s: %s", control->progid().c_str(),
                  DescribeHResult(hr).c_str());
    return false;
  }
  return true;
}

bool ReadPixel(ScriptHost& host, uint32_t id, int x, int y, uint32_t* pixel, ErrorText* error) {
  ui::ControlWindow* window = host.FindControl(id)->window();
  if (window == nullptr) {
    error->Set("page.pixel: the control is not on the page (page.embed it first)");
    return false;
  }
  const ui::Bitmap& bitmap = window->pixels();
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) {
    error->Format("page.pixel: (%d, %d) is outside the control's %d by %d window", x, y,
                  bitmap.width, bitmap.height);
    return false;
  }
  *pixel = bitmap.at(x, y);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" to a COLORREF (0x00BBGGRR); false for anything else.
bool ParseColor(const char* text, size_t length, ui::COLORREF* color) {
  if (length != 7 || text[0] != '#') return false;
  uint32_t rgb = 0;
  for (size_t i = 1; i < 7; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    rgb = rgb * 16 + static_cast<uint32_t>(digit);
  }
  *color = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16);
  return true;
}

void PushColor(duk_context* ctx, uint32_t rgb) {
  char text[8];
  snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFF);
  duk_push_string(ctx, text);
}

// ---- Engine side.

duk_ret_t PageEmbed(duk_context* ctx) {
  ThrowIfExiting(ctx);
  uint32_t id = RequireControlId(ctx, 0, "page.embed");
  int width = RequireWholeNumber(ctx, 1, 1, kMaxControlSide, "page.embed: the width");
  int height = RequireWholeNumber(ctx, 2, 1, kMaxControlSide, "page.embed: the height");
  ErrorText error;
  if (!Embed(ScriptHost::Of(ctx), id, width, height, &error)) ThrowScriptError(ctx, error);
  ThrowIfExiting(ctx);
  return 0;
}

duk_ret_t PageProperties(duk_context* ctx) {
  ThrowIfExiting(ctx);
  uint32_t id = RequireControlId(ctx, 0, "page.properties");
  ErrorText error;
  if (!ShowProperties(ScriptHost::Of(ctx), id, &error)) ThrowScriptError(ctx, error);
  ThrowIfExiting(ctx);
  return 0;
}

duk_ret_t PageClose(duk_context* ctx) {
  ScriptHost::Of(ctx).ClosePage();
  return 0;
}

duk_ret_t PagePixel(duk_context* ctx) {
  uint32_t id = RequireControlId(ctx, 0, "page.pixel");
  int x = RequireWholeNumber(ctx, 1, 0, kMaxControlSide, "page.pixel: x");
  int y = RequireWholeNumber(ctx, 2, 0, kMaxControlSide, "page.pixel: y");
  uint32_t pixel = 0;
  ErrorText error;
  if (!ReadPixel(ScriptHost::Of(ctx), id, x, y, &pixel, &error)) ThrowScriptError(ctx, error);
  PushColor(ctx, pixel);
  return 1;
}

duk_ret_t GetBackground(duk_context* ctx) {
  PushColor(ctx, ui::PixelFromColorRef(ScriptHost::Of(ctx).background()));
  return 1;
}

duk_ret_t SetBackground(duk_context* ctx) {
  duk_size_t length = 0;
  const char* text = duk_is_string(ctx, 0) ? duk_get_lstring(ctx, 0, &length) : "";
  ui::COLORREF color = 0;
  if (!ParseColor(text, length, &color)) {
    ThrowScriptError(ctx, DUK_ERR_TYPE_ERROR, "page.background must be a colour like \"#336699\"");
  }
  ScriptHost::Of(ctx).SetBackground(color);
  return 0;
}

duk_ret_t GetShown(duk_context* ctx) {
  duk_push_boolean(ctx, PageShownOnScreen());
  return 1;
}

}  // namespace

void InstallPageBinding(duk_context* ctx) {
  duk_push_object(ctx);
  const duk_function_list_entry functions[] = {
      {"embed", PageEmbed, 3}, {"properties", PageProperties, 1},
      {"close", PageClose, 0}, {"pixel", PagePixel, 3},
      {nullptr, nullptr, 0},
  };
  duk_put_function_list(ctx, -1, functions);
  duk_push_string(ctx, "background");
  duk_push_c_function(ctx, GetBackground, 0);
  duk_push_c_function(ctx, SetBackground, 1);
  duk_def_prop(ctx, -4,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_ENUMERABLE);
  duk_push_string(ctx, "shown");
  duk_push_c_function(ctx, GetShown, 0);
  duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE);
  duk_put_global_string(ctx, "page");
}
