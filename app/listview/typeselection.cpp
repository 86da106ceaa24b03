// SPDX-License-Identifier: GPL-2.0-or-later
// Selection by file type over the virtual list.
#include "app/listview/filelistctrl.h"

long FileListCtrl::SelectOfType(Filetype type)
{
    if (!manager)
        return 0;
    std::vector<char> flags = selectionFlags();
    long matched = 0;
    for (size_t pos = 0; pos < order.size(); ++pos) {
        if (manager->GetFileType(order[pos]) == type) {
            flags[pos] = 1;
            ++matched;
        }
    }
    if (matched > 0)
        applySelection(flags);
    return matched;
}
