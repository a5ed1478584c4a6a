# Writes OUTPUT, a C++ source whose PageFiles() holds each of FILES (a
# ;-list of paths) under its file name. Run with cmake -P: the page itself
# stays plain files that a browser takes as they are.
set(source "// Made by server/page/embed.cmake from server/page/; do not edit.\n")
string(APPEND source "#include \"server/page_files.h\"\n\n")
string(APPEND source "namespace sendwell_server {\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND source "\nconst char kFile${index}[] = {${bytes}'\\0'};\n")
  string(APPEND table "    {\"${name}\", std::string_view(kFile${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND source "\n}  // namespace\n\nstd::span<const PageFile> PageFiles() {\n"
       "  static const PageFile kFiles[] = {\n${table}  };\n  return kFiles;\n}\n\n"
       "}  // namespace sendwell_server\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
