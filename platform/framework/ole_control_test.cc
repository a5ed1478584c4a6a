// COleControl's dispatch and event machinery, on a control of the test's own.
#include "platform/framework/ole_control.h"

#include <gtest/gtest.h>

#include "platform/framework/exception.h"
#include "tests/support/dispatch.h"
#include "tests/support/event_recorder.h"

namespace {

using testing_support::CallMethod;
using testing_support::GetProperty;
using testing_support::PutProperty;
using testing_support::Value;

const IID kEvents = {0x11111111, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID kPrimary = {0x22222222, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

// A control with one string property, two methods and one event, its maps built here, for driving
// COleControl's Invoke and connection points.
class PingControl : public COleControl {
 public:
  // FindConnectionPoint below finds the event connection point by the kEvents id registered here.
  PingControl() { InitializeIIDs(&kPrimary, &kEvents); }
  std::string Name;
  int notified = 0;

  static const DispatchMap& Map() {
    using C = PingControl;
    static const DispatchMap map = {
        DispStringProperty<C>("Name", 1, &C::Name, &C::OnNameChanged),
        DispMethod<C>("Ping", 2, VT_EMPTY, {{"times", VT_I4}},
                      [](C& c, VARIANT* args, VARIANT*) {
                        // Fires event 7, "Pinged" in the event map, once per requested time.
                        for (int i = 0; i < args[0].lVal; ++i) c.FireEvent(7);
                        return S_OK;
                      }),
        DispMethod<C>("Fail", 3, VT_EMPTY, {},
                      [](C& c, VARIANT*, VARIANT*) -> HRESULT {
                        // ThrowError does not return; the test expects Invoke to turn it into
                        // DISP_E_EXCEPTION with the scode and text in EXCEPINFO.
                        c.ThrowError(E_FAIL, "the session could not be opened");
                      }),
    };
    return map;
  }

 protected:
  const DispatchMap& GetDispatchMap() const override { return Map(); }
  const EventMap& GetEventMap() const override {
    static const EventMap map = {{"Pinged", 7, {}}};
    return map;
  }
  // Stubs: the tests resolve names and ids from the maps alone, without a type library.
  CLSID GetClassID() const override { return GUID_NULL; }
  HRESULT GetTypeLib(LCID, ITypeLib**) override { return E_NOTIMPL; }
  uint32_t GetOleMiscStatus() const override { return 0; }
  int GetUserTypeNameID() const override { return 0; }
  std::vector<CLSID> GetPropPageIDs() const override { return {}; }

 private:
  void OnNameChanged() { ++notified; }
};

TEST(OleControlTest, FiresEventsToEverySinkAndSurvivesASinkLeavingMidEvent) {
  auto* control = new PingControl();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.receive_void()), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(kEvents, point.receive()), S_OK);
  testing_support::EventRecorder stays, leaves;
  uint32_t staysCookie = 0, leavesCookie = 0;
  ASSERT_EQ(point->Advise(&stays, &staysCookie), S_OK);
  ASSERT_EQ(point->Advise(&leaves, &leavesCookie), S_OK);
  // The second sink unadvises itself from inside its first event, while the control is still
  // firing.
  leaves.onEvent = [&] { point->Unadvise(leavesCookie); };
  // The argument is a string; the test expects it converted to the declared VT_I4, so two events
  // fire.
  EXPECT_EQ(CallMethod(control, "Ping", {Value(MakeBstr("2"))}), S_OK);
  EXPECT_EQ(stays.received, 2);
  EXPECT_EQ(stays.last, 7);
  // Only one delivery reaches the sink that left; the other still gets both.
  EXPECT_EQ(leaves.received, 1);
  // The interface references are dropped before the control's own, the one it was created with.
  point.reset();
  container.reset();
  control->Release();
}

TEST(OleControlTest, PropertyWritesNotifyAndMethodErrorsBecomeAutomationExceptions) {
  auto* control = new PingControl();
  // Names match regardless of case, and the VT_I4 5 becomes the string property's text "5"; the
  // write also calls OnNameChanged once.
  EXPECT_EQ(PutProperty(control, "name", Value(MakeI4(5))), S_OK);
  EXPECT_EQ(control->Name, "5");
  EXPECT_EQ(control->notified, 1);
  Value name;
  EXPECT_EQ(GetProperty(control, "NAME", &name), S_OK);
  EXPECT_EQ(name.text(), "5");

  DISPID id;
  ASSERT_EQ(testing_support::DispIdOf(control, "Fail", &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXCEPINFO info{};
  EXPECT_EQ(control->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(Utf8FromBstr(info.bstrDescription), "the session could not be opened");
  EXPECT_EQ(info.scode, E_FAIL);
  // The caller owns the strings Invoke put in EXCEPINFO.
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  // A property cannot be called with arguments, nor a method written.
  EXPECT_EQ(CallMethod(control, "Name", {Value(MakeI4(1))}), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(PutProperty(control, "Ping", Value(MakeI4(1))), DISP_E_MEMBERNOTFOUND);
  control->Release();
}

}  // namespace
