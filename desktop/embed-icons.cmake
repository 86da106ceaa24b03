# Writes OUTPUT, a C++ source holding each PNG rendering of the icon (FOLDER/<size>/
# vezarazoz.png for each of SIZES) as bytes, so the window needs no file at run time.
set(body "// Generated at build time from the icon's drawing; not edited by hand.\n")
string(APPEND body "#include \"app/appicon.h\"\n\nnamespace {\n")
set(table "")
foreach(size ${SIZES})
  file(READ ${FOLDER}/${size}/vezarazoz.png hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the file readable in an editor.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char png${size}[${length}] = {\n${bytes}\n};\n")
  string(APPEND table "    {${size}, png${size}, sizeof png${size}},\n")
endforeach()
string(APPEND body "} // namespace\n\nconst EmbeddedIcon kEmbeddedIcons[] = {\n${table}};\n")
string(APPEND body "const int kEmbeddedIconCount = sizeof kEmbeddedIcons / sizeof kEmbeddedIcons[0];\n")
file(WRITE ${OUTPUT} "${body}")
