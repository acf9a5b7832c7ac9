/*
 * Checks two load states in turn; the first that is not loaded decides, so a loading shift hides a
 * failed catalogue.
 */
#include "features/home/domain/home_choice.h"

namespace tolv {

HomeView chooseHomeView(LoadState shift, bool shiftOpen, LoadState catalog, const QString& salesMode) {
    switch (shift) {
    case LoadState::loading:
        return HomeView::loading;
    case LoadState::failed:
        return HomeView::shiftFailed;
    case LoadState::loaded:
        break;
    }
    if (!shiftOpen) return HomeView::openShift;
    switch (catalog) {
    case LoadState::loading:
        return HomeView::loading;
    case LoadState::failed:
        return HomeView::catalogFailed;
    case LoadState::loaded:
        break;
    }
    // A mode other than "tables", an empty one included, gives the counter.
    return salesMode == QLatin1String("tables") ? HomeView::tables : HomeView::counter;
}

}  // namespace tolv
