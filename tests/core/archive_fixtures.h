#ifndef VEZ_TESTS_ARCHIVE_FIXTURES_H
#define VEZ_TESTS_ARCHIVE_FIXTURES_H

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/vskwriter.h"

inline VskEntrySpec Entry(const std::string& name, const std::string& content,
                          uint32_t code = STORED_CODE_NONE)
{
    VskEntrySpec e;
    e.name = name;
    e.content.assign(content.begin(), content.end());
    e.storedCode = code;
    return e;
}

inline VskDirectorySpec Directory(std::vector<VskEntrySpec> entries, const std::string& archiveName = "")
{
    VskDirectorySpec d;
    d.archiveName = archiveName;
    d.entries = std::move(entries);
    return d;
}

// Standard output of a body, with stdio's buffer flushed on both sides.
template <typename F>
std::string CaptureOut(F&& body)
{
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

#endif
