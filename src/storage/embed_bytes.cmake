# cmake -DIN=FILE -DOUT=FILE -P embed_bytes.cmake: writes the bytes of IN as a C initialiser
# list (16 per line) for an #include inside braces.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${IN} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 line) # CMake's expressions have no {n}
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
get_filename_component(name ${IN} NAME)
file(WRITE ${OUT} "// ${name}, written by embed_bytes.cmake at build time.\n${bytes}\n")
