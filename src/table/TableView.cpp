#include "table/TableView.h"

namespace table {

TableView& TableView::Current() {
    if (TableView* view = Instance()) return *view;
    // The defaults show nothing and keep no state, so every app without a screen shares one.
    static TableView none;
    return none;
}

}  // namespace table
