// Bytes as an archive: every row through each of the three decode operations, bitmap
// conversion on and off, into a scratch folder.
#include <cstdint>
#include <string>

#include <unistd.h>

#include "archive/veskmanager.h"
#include "decode/decompressor.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& dir = FuzzDir();
    std::string path = dir + "/INPUT.VSK";
    std::string out = dir + "/out.bin";
    if (!WriteInput(path, data, size))
        return 0;
    VeskManager m(nullptr);
    if (m.OpenCoreVesk(path.c_str(), "INPUT.VSK") != 0)
        return 0;
    CDecompressor* d = m.decompressor;
    // A few rows are enough to reach every path; thousands would only slow the search.
    int rows = m.fileCount < 16 ? m.fileCount : 16;
    for (int i = 0; i < rows; ++i) {
        const FileList* r = m.fileTable[i];
        for (bool convert : {true, false}) {
            d->convertBitmaps = convert;
            d->Extract(r->veskname, r->offset, r->size, out, r->type, m.workingDir);
            d->DecompressToFileLZO(r->veskname, r->offset, r->size, out, r->type, m.workingDir);
            d->DecompressToFileZLIB(r->veskname, r->offset, r->size, out, r->type, m.workingDir);
        }
        unlink(out.c_str());
    }
    return 0;
}
