#pragma once
// The cart's callbacks that both selling screens answer with methods of the same names,
// bound so that a call after the screen is gone does nothing.
#include <QPointer>

#include "features/sales_screens/presentation/sales_workspace.h"
#include "platform/async/future.h"

namespace tolv {

// Calls the screen's method while the screen lives; its future is not awaited.
template <class Screen, class Method>
auto whileScreenLives(QPointer<Screen> self, Method method) {
    return [self, method](auto&&... args) {
        if (self) (self.data()->*method)(args...).ignore();
    };
}

template <class Screen>
void bindCommonCartCallbacks(QPointer<Screen> self, WorkspaceInputs& in) {
    in.onAddItem = [self](const PosItem& item) -> async::Future<void> {
        if (!self) return async::makeReady();
        return self->addItem(item);
    };
    CartCallbacks& cb = in.callbacks;
    cb.onChangeQty = whileScreenLives(self, &Screen::changeQty);
    cb.onSetLineNote = whileScreenLives(self, &Screen::setLineNote);
    cb.onChangeLineDiscount = whileScreenLives(self, &Screen::changeLineDiscount);
    cb.onChangeInvoiceDiscount = whileScreenLives(self, &Screen::changeInvoiceDiscount);
    cb.onChangeInvoiceNote = whileScreenLives(self, &Screen::changeInvoiceNote);
    cb.onChangePaymentMethod = whileScreenLives(self, &Screen::changePaymentMethod);
    cb.onReorderPending = whileScreenLives(self, &Screen::reorderPending);
}

}  // namespace tolv
