// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_ARCHIVE_BATCH_H
#define VEZ_ARCHIVE_BATCH_H

// The manager's rows through the engine's batch path (extracting or checking a whole
// archive) and its in-memory decode, with the driver's integer results.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/batch.h"

class VeskManager;

BatchSummary RunBatch(VeskManager& manager, const std::vector<int>& rows, const BatchOptions& options,
                      BatchObserver* observer);

// One row decoded in memory: exactly the bytes extraction with these options would write
// (a converted game bitmap gives the picture file's bytes, as `picture` asks). At most `limit` bytes are kept;
// `truncated` tells whether the entry holds more. 0 or the decoder's negative results;
// `reason` says why on failure.
int DecodeRowToMemory(VeskManager& manager, int index, bool decompress, bool convertBitmaps, uint64_t limit,
                      std::vector<unsigned char>& out, bool& truncated, std::string& reason,
                      const PictureOptions& picture = PictureOptions());

#endif
