// A control embedded on a page, as a container embeds one: made in this
// process and activated in place on `page` at `width` by `height`. The
// caller holds the one reference and releases it before the page goes.
// For tests linked with the system's code; header-only.
#ifndef SENDWELL_TESTS_SUPPORT_EMBEDDED_CONTROL_H_
#define SENDWELL_TESTS_SUPPORT_EMBEDDED_CONTROL_H_

#include <gtest/gtest.h>

#include "platform/ui/backend.h"
#include "src/control/sendwell_ctrl.h"
#include "src/resources/identities.h"

namespace testing_support {

template <typename Ctrl = CSendwellCtrl>
Ctrl* EmbedControl(ui::PageWindow* page, int width, int height) {
  auto* control = new Ctrl();
  IOleObject* object = control;
  EXPECT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, page, width, height), S_OK);
  return control;
}

// Connects `sink` to the control's events.
inline void AdviseEvents(CSendwellCtrl* control, IDispatch* sink) {
  IConnectionPointContainer* container = control;
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DSendwellEvents, point.receive()), S_OK);
  uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);
}

}  // namespace testing_support

#endif  // SENDWELL_TESTS_SUPPORT_EMBEDDED_CONTROL_H_
