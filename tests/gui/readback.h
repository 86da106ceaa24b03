// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_GUI_READBACK_H
#define VEZ_TESTS_GUI_READBACK_H

// A saved archive as the program's own writer reads it back, for tests that change one.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/archivewriter.h"

typedef std::vector<std::pair<std::string, std::string>> Listing;

// Each row the program's writer reads from the archive, with its decoded content.
inline Listing ReadBack(const std::string& path)
{
    Listing out;
    ArchiveEditor e;
    EXPECT_TRUE(e.Open(path).Ok()) << path;
    for (int i = 0; i < e.RowCount(); ++i) {
        std::vector<unsigned char> c;
        EXPECT_TRUE(e.Content(i, c).Ok());
        out.emplace_back(e.Entry(i)->name, std::string(c.begin(), c.end()));
    }
    return out;
}

#endif
