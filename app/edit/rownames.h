// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EDIT_ROWNAMES_H
#define VEZ_APP_EDIT_ROWNAMES_H

#include <cstddef>
#include <string>

#include "support/nametable.h"

// The name of a row of `Rows`, an indexable container whose elements have a std::string
// `name`.
template <typename Rows>
struct NameOfRow {
    const Rows* rows;
    const std::string& operator()(int row) const { return (*rows)[size_t(row)].name; }
};

// Rows by their names, one row per name: the first row answers for a name an archive
// lists twice.
template <typename Rows, bool Fold>
class RowNames : public NameTable<NameOfRow<Rows>, Fold> {
public:
    explicit RowNames(const Rows& rows) : NameTable<NameOfRow<Rows>, Fold>(NameOfRow<Rows>{&rows}) {}
};

#endif
