// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_ARCHIVE_FIXTURES_H
#define VEZ_TESTS_ARCHIVE_FIXTURES_H

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/vskwriter.h"

// Copies the string's bytes into the entry's content unchanged; with no code given, the entry uses
// STORED_CODE_NONE.
inline VskEntryPlan Entry(const std::string& name, const std::string& content,
                          uint32_t code = STORED_CODE_NONE)
{
    VskEntryPlan e;
    e.name = name;
    e.content.assign(content.begin(), content.end());
    e.storedCode = code;
    return e;
}

// The entries are moved into the plan, so the caller's vector is left in a moved-from state.
inline VskDirectoryPlan Directory(std::vector<VskEntryPlan> entries, const std::string& archiveName = "")
{
    VskDirectoryPlan d;
    d.archiveName = archiveName;
    d.entries = std::move(entries);
    return d;
}

// Standard output of a body, with stdio's buffer flushed on both sides.
template <typename F>
std::string CaptureOut(F&& body)
{
    // Text printed before the body but still buffered would otherwise land in the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    // The body's buffered output must reach the capture before it is read back.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

#endif
