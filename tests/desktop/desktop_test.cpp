// SPDX-License-Identifier: GPL-2.0-or-later
// What the desktop sees of the program, checked with the desktop's own tools on the
// sources, on an installation into a temporary folder and on the Debian package.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/vskwriter.h"
#include "archive_fixtures.h"
#include "testutil.h"

namespace {

const char kArchiveType[] = "application/x-zoravel-vsk";

struct Result {
    int status = -1;
    std::string output;  // standard output, with standard error after it when asked for
};

// Runs a shell command line. Paths in these tests come from TempDir and the build, so
// they need no quoting beyond single quotes.
Result Shell(const std::string& command)
{
    Result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

std::string Source(const std::string& rel)
{
    return std::string(VEZ_SOURCE_DIR) + "/" + rel;
}

// Every file below `root`, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root)
{
    Result r = Shell("cd " + Quoted(root) + " && find . -type f -o -type l | sed 's|^\\./||'");
    std::set<std::string> out;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        out.insert(line);
    return out;
}

// The manual page as a reader sees it, in plain text.
std::string RenderedPage(const std::string& gz)
{
    // Without hyphenation and on long lines, so that no option is split.
    return Shell("zcat " + Quoted(gz) + " | groff -man -rHY=0 -rLL=200n -Tascii -P-bcu 2>&1").output;
}

// The Debian package: the one ctest had made for this run when it names its folder in
// VEZ_PACKAGE_DIR, or else one made by cpack once for this process.
struct BuiltPackage {
    std::string deb;  // empty when there is none
    std::string log;  // why, when there is none
};

const BuiltPackage& Package()
{
    static TempDir out;
    static const BuiltPackage built = [] {
        BuiltPackage b;
        const char* made = std::getenv("VEZ_PACKAGE_DIR");
        std::string folder = made ? made : out.path();
        if (made) {
            b.log = std::string("no package in ") + made + ": see the test desktop_package";
        } else {
            Result pack = Shell("cd " + Quoted(folder) + " && cpack --config " +
                                Quoted(std::string(VEZ_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                                Quoted(folder) + " 2>&1");
            b.log = pack.output;
            if (pack.status != 0)
                return b;
        }
        Result found = Shell("ls " + Quoted(folder) + "/vezarazoz_*.deb");
        if (found.status == 0)
            b.deb = found.output.substr(0, found.output.find('\n'));
        return b;
    }();
    return built;
}

// One file of the package, as text.
std::string PackagedText(const std::string& deb, const std::string& path)
{
    return Shell("dpkg-deb --fsys-tarfile " + Quoted(deb) + " | tar -xOf - " + Quoted("./" + path)).output;
}

// The paragraphs of a Debian control-style file: each field's value, with the lines that
// continue it joined by newlines and their leading blank dropped.
std::vector<std::map<std::string, std::string>> Paragraphs(const std::string& text)
{
    std::vector<std::map<std::string, std::string>> out;
    std::istringstream in(text);
    bool inParagraph = false;
    std::string field;
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t") == std::string::npos) {
            inParagraph = false;
            continue;
        }
        if (!inParagraph) {
            out.emplace_back();
            inParagraph = true;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            out.back()[field] += "\n" + line.substr(1);
            continue;
        }
        size_t colon = line.find(':');
        field = line.substr(0, colon);
        size_t value = colon == std::string::npos ? line.size() : line.find_first_not_of(' ', colon + 1);
        out.back()[field] = value == std::string::npos ? "" : line.substr(value);
    }
    return out;
}

} // namespace

TEST(DesktopFiles, PassTheDesktopsValidators)
{
    struct Case {
        const char* tool;
        const char* file;
    };
    const Case cases[] = {
        {"desktop-file-validate", "desktop/vezarazoz.desktop"},
        {"appstreamcli validate --no-net --pedantic", "desktop/org.vezarazoz.vezarazoz.metainfo.xml"},
        {"xmllint --noout", "desktop/vezarazoz-mime.xml"},
        {"xmllint --noout", "desktop/vezarazoz.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Result r = Shell(std::string(c.tool) + " " + Quoted(Source(c.file)) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.output;
        // Hints and pedantic remarks count too: the files are to be clean.
        EXPECT_EQ(r.output.find("W:"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("P:"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("hint"), std::string::npos) << r.output;
    }
}

TEST(ManualPages, RenderWithoutWarnings)
{
    for (const char* page : {"vezarazoz", "vesk"}) {
        SCOPED_TRACE(page);
        std::string gz = std::string(VEZ_BUILD_DIR) + "/desktop/man/" + page + ".1.gz";
        Result r = Shell("zcat " + Quoted(gz) + " | groff -ww -man -z 2>&1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "");
        std::string text = RenderedPage(gz);
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "FILES", "EXAMPLES"})
            EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section << "\n" << text;
    }
}

// The page follows the program: an option added to `vesk --help` and not to the page
// fails here.
TEST(ManualPages, VeskPageNamesEveryOptionOfItsHelp)
{
    Result help = Shell(std::string(VESK_BINARY) + " --help");
    ASSERT_EQ(help.status, 0);
    std::set<std::string> options;
    std::regex option(R"((^|[\s\[|,])(--?[A-Za-z][A-Za-z0-9-]*))");
    for (std::sregex_iterator it(help.output.begin(), help.output.end(), option), end; it != end; ++it)
        options.insert((*it)[2]);
    // The reading itself is checked on options every version has.
    for (const char* known : {"--help", "-o", "--output", "--json", "--log"})
        ASSERT_TRUE(options.count(known)) << known;

    std::string page = RenderedPage(std::string(VEZ_BUILD_DIR) + "/desktop/man/vesk.1.gz");
    for (const std::string& o : options) {
        std::regex word("(^|[^A-Za-z0-9-])" + o + "($|[^A-Za-z0-9-])");
        EXPECT_TRUE(std::regex_search(page, word)) << o << " is missing from vesk(1)";
    }
    // So is every exit status the help names.
    size_t from = help.output.find("Exit status:");
    ASSERT_NE(from, std::string::npos);
    std::string statusText = help.output.substr(from);
    std::regex number(R"(\b[0-9]{1,3}\b)");
    std::set<std::string> statuses;
    for (std::sregex_iterator it(statusText.begin(), statusText.end(), number), end; it != end; ++it)
        statuses.insert(it->str());
    ASSERT_TRUE(statuses.count("2")) << statusText;
    for (const std::string& status : statuses)
        EXPECT_TRUE(std::regex_search(page, std::regex("\n +" + status + "( +[A-Za-z]|\n)"))) << status << " in\n" << page;
}

// One installation per test program, as `make install DESTDIR=... PREFIX=/usr` does it.
class Installation : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new TempDir;
        Result r = Shell("DESTDIR=" + Quoted(root->path()) + " cmake --install " + Quoted(VEZ_BUILD_DIR) +
                         " --prefix /usr 2>&1");
        installed = r.status == 0;
        installLog = r.output;
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed) << installLog; }

    static std::string share() { return root->path() + "/usr/share"; }

    // The environment that points the desktop's tools at the installation and keeps them
    // on their desktop-neutral paths.
    static std::string desktopEnv()
    {
        return "env -u XDG_CURRENT_DESKTOP -u DE -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID XDG_DATA_DIRS=" +
               Quoted(share()) + ":/usr/share XDG_DATA_HOME=" + Quoted(share()) + " ";
    }

    static TempDir* root;
    static bool installed;
    static std::string installLog;
};

TempDir* Installation::root = nullptr;
bool Installation::installed = false;
std::string Installation::installLog;

TEST_F(Installation, PutsEveryPieceInItsStandardFolder)
{
    std::set<std::string> want = {
        "usr/bin/vezarazoz",
        "usr/bin/vesk",
        "usr/share/applications/vezarazoz.desktop",
        "usr/share/mime/packages/vezarazoz.xml",
        "usr/share/metainfo/org.vezarazoz.vezarazoz.metainfo.xml",
        "usr/share/man/man1/vezarazoz.1.gz",
        "usr/share/man/man1/vesk.1.gz",
        "usr/share/bash-completion/completions/vesk",
        "usr/share/doc/vezarazoz/README.md",
        "usr/share/doc/vezarazoz/copyright",
        "usr/share/doc/vezarazoz/changelog.gz",
        "usr/share/icons/hicolor/scalable/apps/vezarazoz.svg",
    };
    for (int size : {16, 32, 48, 64, 128, 256}) {
        std::string png = "usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                          "/apps/vezarazoz.png";
        want.insert(png);
        // The rendering is a PNG of the size its folder names (width and height in IHDR).
        std::vector<unsigned char> b = ReadAll(root->file(png));
        ASSERT_GE(b.size(), 24u) << png;
        EXPECT_EQ(std::string(b.begin() + 1, b.begin() + 4), "PNG") << png;
        unsigned width = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
        unsigned height = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        EXPECT_EQ(width, unsigned(size)) << png;
        EXPECT_EQ(height, unsigned(size)) << png;
    }
    EXPECT_EQ(FilesBelow(root->path()), want);
    EXPECT_EQ(access(root->file("usr/bin/vezarazoz").c_str(), X_OK), 0);
    EXPECT_EQ(access(root->file("usr/bin/vesk").c_str(), X_OK), 0);
}

TEST_F(Installation, FileManagerKnowsArchivesByNameAndSignatureAndOffersTheProgram)
{
    Result db = Shell(desktopEnv() + "update-mime-database " + Quoted(share() + "/mime") + " 2>&1");
    ASSERT_EQ(db.status, 0) << db.output;
    Result apps = Shell("update-desktop-database " + Quoted(share() + "/applications") + " 2>&1");
    ASSERT_EQ(apps.status, 0) << apps.output;

    // What the installed database itself says of a name ending in .vsk, whatever is in it.
    std::string byName;
    std::istringstream globs(ReadText(share() + "/mime/globs2"));
    for (std::string line; std::getline(globs, line);) {
        size_t end = line.rfind(":*.vsk");
        if (end != std::string::npos && end + 6 == line.size())
            byName = line.substr(line.find(':') + 1, end - line.find(':') - 1);
    }
    EXPECT_EQ(byName, kArchiveType);

    TempDir files;
    VskWriter w;
    w.addDirectory(Directory({Entry("README.TXT", "hello")}));
    ASSERT_TRUE(w.writeFile(files.file("core.vsk")));
    std::vector<unsigned char> archive = ReadAll(files.file("core.vsk"));
    std::vector<unsigned char> secondWordOnly = archive;
    std::copy_n("XXXX", 4, secondWordOnly.begin());
    std::vector<unsigned char> firstWordOnly = archive;
    std::copy_n("XXXX", 4, firstWordOnly.begin() + 4);
    ASSERT_TRUE(WriteBytes(files.file("CORE.VSK"), archive));
    ASSERT_TRUE(WriteBytes(files.file("archive.dat"), archive));
    ASSERT_TRUE(WriteBytes(files.file("second-word.bin"), secondWordOnly));
    ASSERT_TRUE(WriteBytes(files.file("first-word.bin"), firstWordOnly));
    ASSERT_TRUE(WriteBytes(files.file("x.vsk"), Bytes("just some text\n")));
    ASSERT_TRUE(WriteBytes(files.file("x.txt"), Bytes("just some text\n")));

    struct Case {
        const char* name;
        std::string want;
    };
    const Case cases[] = {
        {"core.vsk", kArchiveType},
        {"CORE.VSK", kArchiveType},
        {"archive.dat", kArchiveType},
        {"second-word.bin", kArchiveType},
        {"first-word.bin", kArchiveType},
        {"x.vsk", byName},
        {"x.txt", "text/plain"},
    };
    for (const Case& c : cases) {
        Result r = Shell(desktopEnv() + "xdg-mime query filetype " + Quoted(files.file(c.name)) + " 2>&1");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.output, c.want + "\n") << c.name;
    }

    Result handler = Shell(desktopEnv() + "xdg-mime query default " + kArchiveType + " 2>&1");
    EXPECT_EQ(handler.output, "vezarazoz.desktop\n");
}

TEST_F(Installation, CompletesVeskCommandsOptionsKeysAndArchives)
{
    TempDir folder;
    for (const char* name : {"a.vsk", "B.VSK", "notes.txt"})
        ASSERT_TRUE(WriteBytes(folder.file(name), Bytes("x")));
    ASSERT_EQ(mkdir(folder.file("sub").c_str(), 0755), 0);

    struct Case {
        const char* line;  // what is typed before Tab
        const char* want;  // the offers, sorted, one per line
    };
    const Case cases[] = {
        {"vesk ", "--help\n--version\nadd\ncreate\ndelete\nextract\nlist\nmount\nrename\ntest\numount\nupdate\n"},
        {"vesk ex", "extract\n"},
        {"vesk list --", "--help\n--json\n--log\n--quiet\n--verbose\n"},
        {"vesk test --n", ""},
        {"vesk test --j", "--jobs\n"},
        {"vesk list --j", "--json\n"},
        {"vesk extract --no", "--no-convert\n--no-decompress\n"},
        {"vesk extract --f", "--format\n--full-range\n"},
        {"vesk extract --format ", "bmp\npng\n"},
        {"vesk extract --type w", "WAV\n"},
        {"vesk extract -t BM", "BMP\n"},
        {"vesk extract -o ", "sub\n"},
        {"vesk list ", "B.VSK\na.vsk\nsub\n"},
        {"vesk add --me", "--method\n"},
        {"vesk add --method ", "lzo\nstored\nzlib\n"},
        {"vesk update --dr", "--dry-run\n"},
        {"vesk add ", "B.VSK\na.vsk\nsub\n"},
        {"vesk add a.vsk ", "B.VSK\na.vsk\nnotes.txt\nsub\n"},
        {"vesk update a.vsk ", "sub\n"},
        {"vesk delete -o ", "B.VSK\na.vsk\nsub\n"},
        {"vesk mount --c", "--cache-size\n"},
        {"vesk mount ", "B.VSK\na.vsk\nsub\n"},
        {"vesk mount a.vsk ", "sub\n"},
        {"vesk umount ", "sub\n"},
    };
    // Tab pressed after the line given as $1, in the folder, as bash itself would ask.
    TempDir scripts;
    std::string driver = scripts.file("complete.sh");
    ASSERT_TRUE(WriteBytes(driver, Bytes(". /usr/share/bash-completion/bash_completion\n"
                                         ". \"$2\"\n"
                                         "COMP_LINE=$1\n"
                                         "COMP_POINT=${#COMP_LINE}\n"
                                         "read -ra COMP_WORDS <<< \"$COMP_LINE\"\n"
                                         "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                                         "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                         "_vesk vesk \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                                         "[ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort\n")));
    std::string completion = share() + "/bash-completion/completions/vesk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Result r = Shell("cd " + Quoted(folder.path()) + " && bash " + Quoted(driver) + " " + Quoted(c.line) + " " +
                         Quoted(completion) + " 2>&1");
        EXPECT_EQ(r.output, c.want);
    }
}

TEST_F(Installation, PackageHoldsEveryInstalledFileAndDependsOnTheLinkedLibraries)
{
    const BuiltPackage& package = Package();
    ASSERT_FALSE(package.deb.empty()) << package.log;
    const std::string& deb = package.deb;

    Result contents = Shell("dpkg-deb --contents " + Quoted(deb) + " | awk '$1 !~ /^d/ {print $6}' | sed 's|^\\./||'");
    ASSERT_EQ(contents.status, 0);
    std::set<std::string> packaged;
    std::istringstream lines(contents.output);
    for (std::string line; std::getline(lines, line);)
        packaged.insert(line);
    EXPECT_EQ(packaged, FilesBelow(root->path()));

    // The packages that hold the libraries each program names as NEEDED.
    std::string depends = Shell("dpkg-deb --field " + Quoted(deb) + " Depends").output;
    std::set<std::string> wantPackages;
    // Only the host's own libraries: a 32-bit libc beside it holds a libm.so.6 too.
    std::string multiarch = Shell("dpkg-architecture -qDEB_HOST_MULTIARCH").output;
    multiarch = multiarch.substr(0, multiarch.find('\n'));
    ASSERT_FALSE(multiarch.empty());
    for (const char* program : {"usr/bin/vezarazoz", "usr/bin/vesk"}) {
        Result needed = Shell("readelf -d " + Quoted(root->file(program)) +
                              " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
        std::istringstream libs(needed.output);
        for (std::string lib; std::getline(libs, lib);) {
            Result owner = Shell("dpkg-query --search '*/" + multiarch + "/" + lib + "' | head -n1 | cut -d: -f1");
            std::string package = owner.output.substr(0, owner.output.find('\n'));
            EXPECT_FALSE(package.empty()) << lib;
            wantPackages.insert(package);
        }
    }
    EXPECT_TRUE(wantPackages.count("liblzo2-2")) << "the programs link LZO";
    for (const std::string& p : wantPackages)
        EXPECT_NE((", " + depends + ",").find(", " + p + " "), std::string::npos) << p << " in " << depends;
}

// Debian's own checker on the package: an error or a warning fails, informational tags
// (such as the notes on hardening) do not.
TEST(Package, LintianFindsNoErrorOrWarning)
{
    const BuiltPackage& package = Package();
    ASSERT_FALSE(package.deb.empty()) << package.log;
    Result r = Shell("lintian --fail-on error,warning " + Quoted(package.deb) + " 2>&1");
    std::string problems;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
            problems += line + "\n";
    }
    EXPECT_EQ(problems, "");
    EXPECT_EQ(r.status, 0) << r.output;
}

// The version is written once, as the project's; whatever shows it follows, and a release
// that forgets its changelog entry, manual pages or AppStream release fails here.
TEST(Package, EveryPlaceThatShowsTheVersionShowsTheProjects)
{
    const BuiltPackage& package = Package();
    ASSERT_FALSE(package.deb.empty()) << package.log;
    const std::string version = VEZ_PROJECT_VERSION;
    auto manualVersion = [](const char* page) {
        return "sed -n 's/^\\.TH .*\"vezarazoz \\([^\"]*\\)\".*/\\1/p' " + Quoted(Source(page));
    };
    struct Case {
        const char* what;
        std::string command;
        std::string want;
    };
    const Case cases[] = {
        {"vesk --version", Quoted(VESK_BINARY) + " --version", "vesk " + version},
        // Without a display: the version is told before any window is made.
        {"vezarazoz --version", "env -u DISPLAY -u WAYLAND_DISPLAY " + Quoted(VEZARAZOZ_BINARY) + " --version",
         "vezarazoz " + version},
        {"the package", "dpkg-deb --field " + Quoted(package.deb) + " Version", version},
        {"the packaged changelog's latest entry",
         "dpkg-deb --fsys-tarfile " + Quoted(package.deb) +
             " | tar -xOf - ./usr/share/doc/vezarazoz/changelog.gz | zcat | dpkg-parsechangelog -l - -S Version",
         version},
        {"vezarazoz(1)", manualVersion("desktop/man/vezarazoz.1"), version},
        {"vesk(1)", manualVersion("desktop/man/vesk.1"), version},
        {"the AppStream description's latest release",
         "xmllint --xpath 'string(//releases/release[1]/@version)' " +
             Quoted(Source("desktop/org.vezarazoz.vezarazoz.metainfo.xml")),
         version},
    };
    for (const Case& c : cases) {
        Result r = Shell(c.command + " 2>&1");
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(r.output, c.want + "\n") << c.what;
    }
}

// The copyright file in Debian's machine-readable form: every license a Files paragraph
// names is given in a paragraph of its own, a pointer to the system's copy of a license
// leads to a file that is there, and the whole program is under the GPL, version 2 or
// later (the LZO library it links asks for it), whose text LICENSE holds as Debian does.
TEST(Package, CopyrightIsMachineReadableAndUnderTheGplOfLzo)
{
    const BuiltPackage& package = Package();
    ASSERT_FALSE(package.deb.empty()) << package.log;
    std::string text = PackagedText(package.deb, "usr/share/doc/vezarazoz/copyright");
    std::vector<std::map<std::string, std::string>> paragraphs = Paragraphs(text);
    ASSERT_GE(paragraphs.size(), 2u) << text;
    EXPECT_EQ(paragraphs[0]["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");

    auto shortName = [](const std::string& license) { return license.substr(0, license.find('\n')); };
    std::map<std::string, std::string> licenseTexts;  // of the stand-alone License paragraphs
    for (auto& p : paragraphs) {
        if (p.count("License") && !p.count("Files"))
            licenseTexts[shortName(p["License"])] = p["License"];
    }
    std::string everything;
    for (auto& p : paragraphs) {
        if (!p.count("Files"))
            continue;
        SCOPED_TRACE("Files: " + p["Files"]);
        EXPECT_FALSE(p["Copyright"].empty());
        std::string name = shortName(p["License"]);
        EXPECT_FALSE(name.empty());
        bool givenHere = p["License"].find('\n') != std::string::npos;
        EXPECT_TRUE(givenHere || licenseTexts.count(name)) << name << " has no text";
        if (p["Files"] == "*")
            everything = name;
    }
    EXPECT_EQ(everything, "GPL-2+");
    EXPECT_NE(licenseTexts["GPL-2+"].find("any later version"), std::string::npos) << text;

    std::regex pointer("/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]");
    std::set<std::string> pointed;
    for (std::sregex_iterator it(text.begin(), text.end(), pointer), end; it != end; ++it)
        pointed.insert(it->str());
    EXPECT_TRUE(pointed.count("/usr/share/common-licenses/GPL-2")) << text;
    for (const std::string& file : pointed)
        EXPECT_EQ(access(file.c_str(), R_OK), 0) << file;

    std::vector<unsigned char> license = ReadAll(Source("LICENSE"));
    EXPECT_FALSE(license.empty());
    EXPECT_TRUE(license == ReadAll("/usr/share/common-licenses/GPL-2"));
}
