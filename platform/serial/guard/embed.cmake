# Writes the bytes of the file IN as a C++ array to OUT: the guard program carried inside the
# serial layer, so that nothing has to be installed beside the program for it.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Generated at build time from the guard program; do not edit.\n"
  "#include <cstddef>\n"
  "namespace platform::guard {\n"
  "extern const unsigned char kImage[] = {${bytes}};\n"
  "extern const std::size_t kImageSize = ${size};\n"
  "}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
