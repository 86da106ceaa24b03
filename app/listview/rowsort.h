// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_LISTVIEW_ROWSORT_H
#define VEZ_APP_LISTVIEW_ROWSORT_H

#include <cstdint>
#include <vector>

class VeskManager;

// Reorders table indices by a column of the list (0 name, 1 size, 2 type, 3 archive name,
// 4 compression) as a stable sort with that column's comparison function would: rows
// whose keys are equal keep their order. Each row's key is read once, in table order.
void SortRows(std::vector<int32_t>& rows, const VeskManager& manager, int column, bool ascending);

#endif
