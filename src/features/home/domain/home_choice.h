#pragma once
// What the home gate shows for the states of the operator's shift and the catalogue:
// the shift decides first, the catalogue only once a shift is open.
#include <QString>

namespace tolv {

enum class LoadState { loading, failed, loaded };

enum class HomeView { loading, shiftFailed, openShift, catalogFailed, tables, counter };

HomeView chooseHomeView(LoadState shift, bool shiftOpen, LoadState catalog, const QString& salesMode);

}  // namespace tolv
