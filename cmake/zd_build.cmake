# Shared build settings: compiler cache, warnings, sanitizers and precompiled Qt headers.

find_program(ZD_CCACHE ccache)
if(ZD_CCACHE)
    # Precompiled headers need these relaxations or ccache never hits.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        ${ZD_CCACHE})
endif()

set(CMAKE_AUTOMOC ON)

add_library(zd_build_flags INTERFACE)
target_compile_options(zd_build_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(ZD_SANITIZE)
    target_compile_options(zd_build_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=undefined)
    target_link_options(zd_build_flags INTERFACE -fsanitize=address,undefined)
endif()

if(ZD_BUILD_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZD_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Coverage for the fuzzer in every library; the fuzz programs link the fuzzer itself.
    # clang 14 cannot assemble coroutines that carry both this coverage and UBSan's function
    # check ("Cannot represent a difference across sections"), so that one check is left out.
    target_compile_options(zd_build_flags INTERFACE -fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

# Collects the sources of a layer from its folders, so new components need no CMake edit.
function(zd_collect_sources out_var base)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${base}/${dir}/*.cpp ${base}/${dir}/*.h)
        list(APPEND result ${found})
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Precompiled Qt headers for a layer. The JSON library stays out: headers declare its types
# only (nlohmann/json_fwd.hpp), and the sources that read JSON include it themselves.
option(ZD_PRECOMPILE_HEADERS "Precompile the Qt headers of each layer" ON)
function(zd_precompile_qt target)
    if(NOT ZD_PRECOMPILE_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE
        <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtCore/QCoreApplication>
        <string> <vector> <memory> <optional> <functional> <map>)
endfunction()
