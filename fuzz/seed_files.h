// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_FUZZ_SEED_FILES_H
#define VEZ_FUZZ_SEED_FILES_H

#include <cstdio>
#include <string>
#include <vector>

// Writes seed i to `dir`/`prefix`i`suffix`, for the seed generators; false when a file
// cannot be made.
template <typename Bytes>
bool WriteSeedFiles(const std::string& dir, const std::string& prefix, const std::string& suffix,
                    const std::vector<Bytes>& seeds)
{
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = dir + "/" + prefix + std::to_string(i) + suffix;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
        std::fclose(f);
    }
    return true;
}

#endif
