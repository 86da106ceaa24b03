// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes as an archive: open it and ask every row everything the list asks.
#include <cstdint>
#include <string>

#include "archive/veskmanager.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Silenced once, before any input is run.
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = FuzzDir() + "/INPUT.VSK";
    if (!WriteInput(path, data, size))
        return 0;
    VeskManager m(nullptr);
    if (m.OpenCoreVesk(path.c_str(), "INPUT.VSK") != 0)
        return 0;
    m.getNumberOfFiles();
    // Runs from one below the first row to one past the last, so the getters are also asked for
    // rows that do not exist.
    for (int i = -1; i <= m.fileCount; ++i) {
        const char* name = m.GetFilename(i);
        const char* vesk = m.GetVeskname(i);
        // A name or archive name can be null, so each lookup only gets a non-null one.
        if (name)
            m.determineFileType(name);
        if (vesk)
            m.getDataOffsetFromVesk(vesk);
        m.GetFileSize(i);
        m.GetFileType(i);
        m.GetCompressionType(i);
    }
    return 0;
}
