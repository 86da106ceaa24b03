// SPDX-License-Identifier: GPL-2.0-or-later
// vesk list: one text line or one JSON object per entry, in table order.
#include <string>

#include "archive/veskmanager.h"
#include "cli/commands.h"
#include "cli/textout.h"
#include "cli/vesktool.h"
#include "format/filetypes.h"

namespace vesk {

// Output is built in one buffer reserved at 2 MiB; Spill gets it after each row and Write gets
// what is left at the end. With JSON, an empty table prints "[]" and a newline, since the opening
// bracket takes a newline only when rows follow.
int RunList(VeskManager& m, const Options& o, DataOut& data)
{
    std::string buf;
    buf.reserve(1 << 21);
    if (o.json)
        buf += m.RowCount() ? "[\n" : "[";
    for (int i = 0; i < m.RowCount(); ++i) {
        const FileList* row = m.Row(i);
        if (o.json) {
            const char* key = FiletypeKey(row->type);
            buf += "{\"name\":";
            AppendJsonString(buf, row->filename);
            buf += ",\"size\":";
            AppendUnsigned(buf, row->size);
            buf += ",\"type\":";
            AppendJsonString(buf, key ? key : "???");
            buf += ",\"description\":";
            AppendJsonString(buf, FiletypeDescription(row->type));
            buf += ",\"archive\":";
            AppendJsonString(buf, row->veskname);
            buf += ",\"compression\":";
            AppendJsonString(buf, CompressionText(row->compression));
            buf += ",\"offset\":";
            AppendUnsigned(buf, row->offset);
            buf += ",\"disc\":";
            AppendUnsigned(buf, row->cdNum);
            // Every object but the last is followed by a comma.
            buf += i + 1 < m.RowCount() ? "},\n" : "}\n";
        } else {
            // Text lines are tab-separated, with the offset and disc left out.
            AppendTextField(buf, row->filename);
            buf += '\t';
            AppendUnsigned(buf, row->size);
            buf += '\t';
            buf += FiletypeDescription(row->type);
            buf += '\t';
            AppendTextField(buf, row->veskname);
            buf += '\t';
            buf += CompressionText(row->compression);
            buf += '\n';
        }
        data.Spill(buf);
    }
    if (o.json)
        buf += "]\n";
    data.Write(buf);
    return VESK_EXIT_OK;
}

} // namespace vesk
