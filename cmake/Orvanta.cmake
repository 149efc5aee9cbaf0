# Shared build helpers for the areas, tests and benchmarks.

# orvanta_area(<area> [SOURCES ...] [QML_FILES ...] [LIBS ...] [RESOURCES ...])
# One static library per area with its own QML module "Orvanta.<Area>".
function(orvanta_area area)
    cmake_parse_arguments(A "" "" "SOURCES;QML_FILES;LIBS;RESOURCES;DEPENDENCIES" ${ARGN})
    string(SUBSTRING ${area} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${area} 1 -1 rest)
    set(target orvanta_${area})
    # The sanitizer build checks C++; compiling every QML file to C++ again there
    # would only double the build time.
    set(cachegen "")
    if(ORVANTA_SANITIZE OR ORVANTA_FUZZ)
        set(cachegen NO_CACHEGEN)
    endif()
    qt_add_library(${target} STATIC)
    qt_add_qml_module(${target} ${cachegen}
        URI Orvanta.${first}${rest}
        VERSION 1.0
        RESOURCE_PREFIX /qt/qml
        SOURCES ${A_SOURCES}
        QML_FILES ${A_QML_FILES}
        RESOURCES ${A_RESOURCES}
        DEPENDENCIES QtQuick ${A_DEPENDENCIES}
    )
    # The generated type registration includes headers by bare file name.
    target_include_directories(${target}
        PUBLIC ${PROJECT_SOURCE_DIR}/src
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC Qt6::Core Qt6::Qml Qt6::Quick ${A_LIBS})
endfunction()

set(ORVANTA_RUN_ISOLATED ${PROJECT_SOURCE_DIR}/tests/support/run-isolated)

# orvanta_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s])
# A Qt Test executable run under the isolation wrapper (own HOME, XDG folders,
# D-Bus session and keyring).
function(orvanta_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    qt_add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${name} COMMAND ${ORVANTA_RUN_ISOLATED} $<TARGET_FILE:${name}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# orvanta_quick_test(<name> SOURCES main.cpp QML_DIR dir [LIBS ...])
# A Qt Quick Test runner over the tst_*.qml files of QML_DIR.
function(orvanta_quick_test name)
    cmake_parse_arguments(T "" "QML_DIR;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    # The shared fixture's header is a source of every runner, so moc sees it.
    qt_add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/quicktestfixture.h)
    target_link_libraries(${name} PRIVATE Qt6::QuickTest Qt6::Quick Qt6::QuickControls2 ${T_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests/support)
    target_compile_definitions(${name} PRIVATE QUICK_TEST_SOURCE_DIR="${T_QML_DIR}")
    add_test(NAME ${name} COMMAND ${ORVANTA_RUN_ISOLATED} $<TARGET_FILE:${name}> -input ${T_QML_DIR})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 180)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
