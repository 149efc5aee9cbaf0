# Turns the icon font's scss codepoint map into a C++ table of
# {"name", 0xcodepoint} rows. Run with -DIN=<scss> -DOUT=<inc>.
file(STRINGS ${IN} lines REGEX "^[ \t]*\"[a-z0-9_]+\": [0-9a-f]+,?$")
set(body "// Generated from ${IN}\n")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*\"([a-z0-9_]+)\": ([0-9a-f]+),?$" "{\"\\1\", 0x\\2}," row "${line}")
    string(APPEND body "${row}\n")
endforeach()
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
