// EventSink: the dispatch object the host advises on a control's event
// connection point, so that the control's events reach the page script.
//
// The control calls Invoke with the event's DISPID and arguments; the sink
// hands them to its receiver. Disconnect() drops the receiver, so a call
// that arrives after the script has let the control go does nothing. The
// sink is reference counted and starts with one reference, its creator's.
// UI thread only.
#ifndef SENDWELL_HOST_EVENT_SINK_H_
#define SENDWELL_HOST_EVENT_SINK_H_

#include <functional>

#include "platform/com/unknown.h"

class EventSink final : public IDispatch {
 public:
  using Receiver = std::function<void(DISPID event, DISPPARAMS* params)>;

  explicit EventSink(Receiver receiver) : receiver_(std::move(receiver)) {}
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  void Disconnect() { receiver_ = nullptr; }

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, uint32_t* argError) override;

 private:
  ~EventSink() = default;

  uint32_t refs_ = 1;
  Receiver receiver_;
};

#endif  // SENDWELL_HOST_EVENT_SINK_H_
