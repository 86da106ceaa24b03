// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VEZ_CLI_COMMANDS_H
#define VEZ_CLI_COMMANDS_H

// vesk's commands; each returns vesk's exit status.

#include "cli/options.h"
#include "cli/output.h"

#include <string>
#include <vector>

class ArchiveEditor;
class VeskManager;

namespace vesk {

int RunList(VeskManager& m, const Options& o, DataOut& data);
int RunExtract(VeskManager& m, const Options& o);
int RunTest(VeskManager& m, const Options& o, DataOut& data);

// mount: serves the open archive `m` at o.mountDir until it is unmounted.
int RunMount(VeskManager& m, const Options& o);
int RunUmount(const Options& o);
// `path` made absolute against the current folder, links left as they are.
std::string AbsolutePath(const std::string& path);

// add, delete, rename and create, which need no reader of their own.
int RunWrite(const Options& o, DataOut& data);
// update: the extraction it compares with goes through the open archive `m`.
int RunUpdate(VeskManager& m, const Options& o, DataOut& data);

// Files put into the change set as add puts them (named after o.entryName or their base
// names, pictures converted); the number refused, each told on standard error.
int RunAddFiles(const Options& o, ArchiveEditor& editor, const std::vector<std::string>& files);
// A file given to a writing command, whole; false with the reason when it cannot be read
// or is larger than an entry can be.
bool ReadInputFile(const std::string& path, std::vector<unsigned char>& out, std::string& reason);
// Saves the change set as the options ask and reports the changes.
int SaveChanges(ArchiveEditor& editor, const Options& o, DataOut& data);

} // namespace vesk

#endif
