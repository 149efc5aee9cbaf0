# Writes buildinfo.h with the version and the short git revision of the
# source tree ("" when it is no git checkout). Run with -DSRC= -DOUT= -DVERSION=.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SRC} rev-parse --short HEAD
        OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
        set(revision "")
    endif()
endif()
file(WRITE ${OUT}.tmp "#pragma once\n#define ORVANTA_VERSION_TEXT \"${VERSION}\"\n#define ORVANTA_BUILD_REVISION \"${revision}\"\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
