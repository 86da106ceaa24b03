// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_TESTS_LOG_CAPTURE_H
#define VEZ_TESTS_LOG_CAPTURE_H

#include <string>

#include "support/logger.h"
#include "testutil.h"

// Installs a fresh log for the life of a test; text() is everything written after its
// header.
class LogCapture {
public:
    explicit LogCapture(const std::string& path) : path_(path), saved_(logger)
    {
        logger = new ZRLogger(path_.c_str());
        header_ = ReadText(path_).size();
    }
    ~LogCapture()
    {
        delete logger;
        logger = saved_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const
    {
        logger->Flush();
        return ReadText(path_).substr(header_);
    }

private:
    std::string path_;
    ZRLogger* saved_;
    size_t header_ = 0;
};

#endif
