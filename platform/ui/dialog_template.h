// Dialog templates as data: what a dialog resource says, read by both UI
// backends. Rectangles are in dialog units of the template's font.
#ifndef SENDWELL_PLATFORM_UI_DIALOG_TEMPLATE_H_
#define SENDWELL_PLATFORM_UI_DIALOG_TEMPLATE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

enum class ControlKind {
  kStatic,  // a label
  kPushButton,
  kCheckBox,     // automatic
  kRadioButton,  // automatic
  kGroupBox,
  kEdit,
  kListBox,
  kComboBox,  // drop-down list
  kProgress,
  kTab,  // the tab strip of a property frame
};

// Style bits, ours; each names one thing a template can say.
enum : uint32_t {
  kStyleHidden = 1u << 0,
  kStyleDisabled = 1u << 1,
  kStyleTabStop = 1u << 2,
  kStyleGroup = 1u << 3,     // starts a group (radio groups, tab order)
  kStyleCenter = 1u << 4,    // centred text
  kStyleRight = 1u << 5,     // right-aligned text
  kStyleNoPrefix = 1u << 6,  // "&" shown as is
  kStyleDefault = 1u << 7,   // the default push button
  kStyleHScroll = 1u << 8,
  kStyleVScroll = 1u << 9,
  kStyleSorted = 1u << 10,
  kStyleAutoHScroll = 1u << 11,
  kStyleBorder = 1u << 12,
  kStyleSmooth = 1u << 13,  // progress bar
};

// Dialog style bits.
enum : uint32_t {
  kDialogCaption = 1u << 0,
  kDialogSysMenu = 1u << 1,  // has a close box
  kDialogModalFrame = 1u << 2,
  kDialogCentered = 1u << 3,
  kDialogChild = 1u << 4,  // a property page: no caption, no border
  kDialogVisible = 1u << 5,
};

constexpr int IDC_STATIC = -1;

struct ControlTemplate {
  int id;
  ControlKind kind;
  int x, y, cx, cy;
  std::string text;
  uint32_t style = 0;
};

struct DialogTemplate {
  int id;
  std::string caption;
  int x, y, cx, cy;
  std::string font;
  int pointSize;
  uint32_t style;
  std::vector<ControlTemplate> controls;  // in template (and tab) order

  const ControlTemplate* Find(int controlId) const {
    for (const auto& c : controls) {
      if (c.id == controlId) return &c;
    }
    return nullptr;
  }
};

}  // namespace ui

#endif  // SENDWELL_PLATFORM_UI_DIALOG_TEMPLATE_H_
