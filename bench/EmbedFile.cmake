# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P EmbedFile.cmake
# Writes the file's bytes as a C++ array NAME with its size NAME##Size.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
file(WRITE ${OUT} "#include <cstddef>\n#include <cstdint>\n"
  "extern const std::uint8_t ${NAME}[] = {${bytes}};\n"
  "extern const std::size_t ${NAME}Size = ${size};\n")
