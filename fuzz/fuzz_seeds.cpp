// Writes the seed corpus of the fuzz targets into the folder named on the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/vskwriter.h"

namespace {

VskEntryPlan entry(const std::string& name, std::vector<unsigned char> content, uint32_t code)
{
    VskEntryPlan e;
    e.name = name;
    e.content = std::move(content);
    e.storedCode = code;
    return e;
}

std::vector<unsigned char> gameBitmap(uint16_t width, uint16_t height)
{
    return MakeGameBitmap(width, height, [](unsigned r, unsigned x) { return uint16_t(r * 4099 + x * 7); });
}

std::vector<unsigned char> text(size_t n)
{
    std::vector<unsigned char> t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = "the quick brown fox "[i % 20];
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    int n = 0;
    auto save = [&](const VskWriter& w) {
        return WriteBytes(dir + "/seed" + std::to_string(n++) + ".vsk", w.build());
    };

    for (uint32_t code : {STORED_CODE_NONE, STORED_CODE_ZLIB, STORED_CODE_LZO}) {
        VskWriter w;
        VskDirectoryPlan d;
        d.entries = {entry("PIC.BMP", gameBitmap(3, 2), code), entry("NOTE.TXT", text(300), code),
                     entry("ODD.BMP", gameBitmap(5, 1), code)};
        w.addDirectory(d);
        save(w);
    }
    {
        VskWriter w;
        w.setDataSections(2);
        VskDirectoryPlan a;
        a.version = 1;
        a.entries = {entry("A.WAV", text(64), STORED_CODE_NONE), entry("B.UNK", text(8), 7)};
        VskDirectoryPlan b;
        b.archiveName = "OTHER.VSK";
        b.dataHere = false;
        b.entries = {entry("C.DOC", text(10), STORED_CODE_ZLIB)};
        w.addDirectory(a);
        w.addDirectory(b);
        w.addOtherSection(0x11223344);
        save(w);
    }
    {
        VskWriter w;
        w.setDataSections(0);
        VskDirectoryPlan d;
        d.entries = {entry("BIG.BMP", gameBitmap(64, 64), STORED_CODE_LZO)};
        w.addDirectory(d);
        save(w);
    }
    return 0;
}
