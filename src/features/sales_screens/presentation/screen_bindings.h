#pragma once
// The cart's callbacks that both selling screens answer with methods of the same names,
// bound so that a call after the screen is gone does nothing.
#include <utility>

#include "features/sales_screens/presentation/sales_workspace.h"
#include "platform/async/future.h"
#include "platform/async/while_alive.h"

namespace tolv {

// Calls the screen's method while the screen lives; its future is not awaited.
template <class Screen, class Method>
auto screenMethod(Screen* self, Method method) {
    return async::whileAlive(self, [self, method](auto&&... args) {
        (self->*method)(std::forward<decltype(args)>(args)...).ignore();
    });
}

template <class Screen>
void bindCommonCartCallbacks(Screen* self, WorkspaceInputs& in) {
    in.onAddItem = async::whileAlive(self, [self](const PosItem& item) { return self->addItem(item); });
    CartCallbacks& cb = in.callbacks;
    cb.onChangeQty = screenMethod(self, &Screen::changeQty);
    cb.onSetLineNote = screenMethod(self, &Screen::setLineNote);
    cb.onChangeLineDiscount = screenMethod(self, &Screen::changeLineDiscount);
    cb.onChangeInvoiceDiscount = screenMethod(self, &Screen::changeInvoiceDiscount);
    cb.onChangeInvoiceNote = screenMethod(self, &Screen::changeInvoiceNote);
    cb.onChangePaymentMethod = screenMethod(self, &Screen::changePaymentMethod);
    cb.onReorderPending = screenMethod(self, &Screen::reorderPending);
}

}  // namespace tolv
