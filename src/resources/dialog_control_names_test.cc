// The names page scripts use must stay in step with the templates: each
// name reaches a control of its dialog, and each control a script can act
// on has a name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/resources/module_resources.h"

namespace {

TEST(DialogControlNamesTest, NameEveryControlOfTheirDialogAndNothingElse) {
  const ModuleResources& resources = SendwellResources();
  ASSERT_EQ(resources.controlIds, &DialogControlNames());
  std::set<std::string> dialogNames;
  for (const DialogControlIds& dialog : DialogControlNames()) {
    SCOPED_TRACE(dialog.name);
    EXPECT_TRUE(dialogNames.insert(dialog.name).second) << "named twice";
    auto found = resources.dialogs.find(dialog.dialogId);
    ASSERT_NE(found, resources.dialogs.end());
    const ui::DialogTemplate& dialogTemplate = *found->second;
    std::set<int> named;
    std::set<std::string> names;
    for (const auto& [name, id] : dialog.controls) {
      EXPECT_NE(dialogTemplate.Find(id), nullptr) << name;
      EXPECT_TRUE(named.insert(id).second) << name << ": an id named twice";
      EXPECT_TRUE(names.insert(name).second) << name << ": a name given twice";
    }
    for (const ui::ControlTemplate& control : dialogTemplate.controls) {
      if (control.id == ui::IDC_STATIC) continue;
      EXPECT_TRUE(named.count(control.id)) << control.id;
    }
  }
  // Every dialog with a control a script can reach is named.
  for (const auto& [id, dialogTemplate] : resources.dialogs) {
    bool reachable = false;
    for (const ui::ControlTemplate& control : dialogTemplate->controls) {
      reachable = reachable || control.id != ui::IDC_STATIC;
    }
    bool named = false;
    for (const DialogControlIds& dialog : DialogControlNames())
      named = named || dialog.dialogId == id;
    EXPECT_EQ(named, reachable) << "dialog " << id;
  }
}

}  // namespace
