// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_APP_EDIT_PENDINGSCRATCH_H
#define VEZ_APP_EDIT_PENDINGSCRATCH_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/edit/pendingedits.h"
#include "archive/veskmanager.h"

// Shows pending changes through the archive manager, so that every reader of its table
// (the list, extraction, the quick view, the gallery, drag out) sees the rows and contents
// as they will be saved. New contents are written, stored as they are, into an archive of
// their own in a private scratch folder; the rows that carry them read from there.
class PendingScratch {
public:
    PendingScratch();
    ~PendingScratch();

    // Another archive is shown: the contents of the last one are forgotten.
    void ArchiveOpened();
    // Puts the rows of `edits` into the manager (its own rows again when nothing is
    // pending). False with `reason` when the new contents cannot be written.
    bool Show(const PendingEdits& edits, VeskManager& manager, std::string& reason);
    // The scratch folder, "" until first needed.
    const std::string& Folder() const { return folder; }

private:
    bool writeContents(const std::vector<std::shared_ptr<const EditBytes>>& contents, std::string& reason);

    std::string folder;
    std::string archivePath;
    int generation = 0;
    // The contents in the scratch archive now, with their offsets there.
    std::map<const EditBytes*, uint32_t> offsets;
    std::vector<std::shared_ptr<const EditBytes>> held;
};

#endif
