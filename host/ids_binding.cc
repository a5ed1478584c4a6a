#include "host/ids_binding.h"

namespace {

// In the global stash, under a hidden key (a leading 0xFF byte).
constexpr char kControlIdsKey[] = "\377controlIds";

}  // namespace

void InstallIdsBinding(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_push_object(ctx);
  duk_dup(ctx, -1);
  duk_put_prop_string(ctx, -3, kControlIdsKey);
  duk_put_global_string(ctx, "ids");
  duk_pop(ctx);
}

void AddControlIds(duk_context* ctx, const ModuleResources& resources) {
  if (resources.controlIds == nullptr) return;
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kControlIdsKey);
  for (const DialogControlIds& dialog : *resources.controlIds) {
    duk_push_object(ctx);
    for (const auto& [name, id] : dialog.controls) {
      duk_push_int(ctx, id);
      duk_put_prop_string(ctx, -2, name.c_str());
    }
    duk_put_prop_string(ctx, -2, dialog.name.c_str());
  }
  duk_pop_2(ctx);
}
