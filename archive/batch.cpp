// SPDX-License-Identifier: GPL-2.0-or-later
// The manager's rows through the engine's batch path and in-memory decode.
#include "archive/batch.h"

#include "archive/extraction.h"
#include "archive/veskmanager.h"

// Runs the rows against the manager's table through the engine's batch overload and returns its
// summary unchanged.
BatchSummary RunBatch(VeskManager& manager, const std::vector<int>& rows, const BatchOptions& options,
                      BatchObserver* observer)
{
    return RunBatch(manager.Table(), rows, options, observer);
}

int DecodeRowToMemory(VeskManager& manager, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated, std::string& reason,
                      const PictureOptions& picture)
{
    Status status = DecodeToMemory(manager.Table(), index, decompress, convertBitmaps, limit, out, truncated, picture);
    // Cleared on success, so a reason left over from an earlier call never stays behind.
    reason = status.Ok() ? std::string() : status.Text();
    // ResultOf turns the status into the driver's integer, for example NoSuchRow into
    // EXTRACT_BAD_INDEX; codes it does not list go through DecodeResultOf.
    return ResultOf(status);
}
