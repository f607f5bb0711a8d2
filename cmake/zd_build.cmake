# Shared build settings: compiler cache, warnings, sanitizers and precompiled Qt headers.

find_program(ZD_CCACHE ccache)
if(ZD_CCACHE)
    # Precompiled headers need these relaxations or ccache never hits.
    # Paths under the checkout are hashed relative to it and the compiler's working folder not at
    # all, so a clone in another folder is served from the same cache (see zd_relative_batches).
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=true" ${ZD_CCACHE})
endif()

set(CMAKE_AUTOMOC ON)

# lld links the large test programs in less than half the time of the default linker. It
# cannot read GCC's link-time optimization objects, so such a build keeps the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" ZD_HAVE_LLD)
if(ZD_HAVE_LLD AND NOT CMAKE_INTERPROCEDURAL_OPTIMIZATION)
    add_link_options(-fuse-ld=lld)
endif()

# Sources compile in batches of up to sixteen files of one folder: most of a test or screen file's
# compile time is the headers and the templates they instantiate, which a batch parses and
# generates once. It cuts a clean build to about a third; sixteen to a batch took a fifth less
# processor time than eight (7-33 % by folder, docs/build_settings.md). The price: helpers in
# the unnamed namespaces of two files of one batch must not share a name (the compiler says which);
# -DCMAKE_UNITY_BUILD=OFF compiles file by file for a quick edit-and-build loop.
if(NOT DEFINED CMAKE_UNITY_BUILD)
    set(CMAKE_UNITY_BUILD ON)
endif()
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

# zd_relative_batches (called once every target exists) writes each target's batches itself.
# A batch holds files of one folder only, in their listed order, and is named for that folder
# (batch_screens_world_2.cpp), so a file added to or removed from one folder changes the batches of
# that folder alone: the others keep their text and stay in the compiler cache. Each batch names
# its sources relative to the batch file (CMake's own batches name them by absolute path), so the
# text is the same in every checkout and the cache serves one clone's build to another. A source
# marked SKIP_UNITY_BUILD_INCLUSION, or with compile definitions or options of its own, compiles
# alone.
function(zd_relative_batches dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(unity ${target} UNITY_BUILD)
        if(NOT unity)
            continue()
        endif()
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        get_target_property(binary_dir ${target} BINARY_DIR)
        set(compiled)
        set(kept)
        set(folders)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\.(cpp|cxx|cc)$")
                cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
                get_source_file_property(alone ${source} DIRECTORY ${source_dir} SKIP_UNITY_BUILD_INCLUSION)
                # A source with definitions or options of its own compiles alone: in a batch they
                # would hold for every file of it.
                get_source_file_property(definitions ${source} DIRECTORY ${source_dir} COMPILE_DEFINITIONS)
                get_source_file_property(options ${source} DIRECTORY ${source_dir} COMPILE_OPTIONS)
                if(alone OR definitions OR options)
                    list(APPEND kept ${source})
                else()
                    list(APPEND compiled ${source})
                    cmake_path(GET source PARENT_PATH folder)
                    if(NOT folder IN_LIST folders)
                        list(APPEND folders ${folder})
                    endif()
                endif()
            else()
                list(APPEND kept ${source})
            endif()
        endforeach()
        list(LENGTH compiled count)
        if(count LESS 2)
            continue()
        endif()
        set(batch_dir ${binary_dir}/zd_batches/${target})
        set(batches)
        foreach(folder IN LISTS folders)
            # The folder's name under the checkout, as a file name: src/screens/world -> screens_world.
            file(RELATIVE_PATH tag ${CMAKE_SOURCE_DIR} ${folder})
            string(REGEX REPLACE "^(src|tests|tools)/?" "" tag "${tag}")
            string(REGEX REPLACE "[^A-Za-z0-9]+" "_" tag "${tag}")
            if(tag STREQUAL "")
                set(tag "top")
            endif()
            set(text "")
            set(in_batch 0)
            set(index 0)
            foreach(source IN LISTS compiled)
                cmake_path(GET source PARENT_PATH source_folder)
                if(NOT source_folder STREQUAL folder)
                    continue()
                endif()
                file(RELATIVE_PATH relative ${batch_dir} ${source})
                string(APPEND text "#include \"${relative}\"\n")
                math(EXPR in_batch "${in_batch} + 1")
                if(in_batch EQUAL CMAKE_UNITY_BUILD_BATCH_SIZE)
                    file(CONFIGURE OUTPUT ${batch_dir}/batch_${tag}_${index}.cpp CONTENT "${text}" @ONLY)
                    list(APPEND batches ${batch_dir}/batch_${tag}_${index}.cpp)
                    math(EXPR index "${index} + 1")
                    set(text "")
                    set(in_batch 0)
                endif()
            endforeach()
            if(in_batch GREATER 0)
                file(CONFIGURE OUTPUT ${batch_dir}/batch_${tag}_${index}.cpp CONTENT "${text}" @ONLY)
                list(APPEND batches ${batch_dir}/batch_${tag}_${index}.cpp)
            endif()
        endforeach()
        set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zd_relative_batches(${subdir})
    endforeach()
endfunction()

add_library(zd_build_flags INTERFACE)
target_compile_options(zd_build_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A batch includes its sources, so GCC takes their unnamed-namespace types for a header's.
    target_compile_options(zd_build_flags INTERFACE -Wno-subobject-linkage)
endif()
if(ZD_SANITIZE)
    # The sanitizer build is the test build: line tables (-g1) are all its reports need to name
    # the file and line of each frame. Full debug information makes each object about a third
    # larger, every compile a little slower and every link of the large test programs longer.
    # The tests' own code (a target with ZD_NO_DEBUG_INFO set) carries none: a failed check names
    # its file and line without it, a sanitizer's report names the test's function, and each test
    # batch compiles in a sixth less time.
    target_compile_options(
        zd_build_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                                 $<$<CONFIG:Debug>:$<IF:$<BOOL:$<TARGET_PROPERTY:ZD_NO_DEBUG_INFO>>,-g0,-g1>>)
    # Its programs link at a fixed address (no position-independent executable). Sanitized code
    # is full of pointers in static data; in a position-independent program each one is a
    # relocation that the loader applies at every start (over 16 million, 400 MB, in the screens'
    # test program), which made each start of a test program cost over a second of processor time
    # and each test suite starts its program once. These programs are never shipped, so they do
    # not need the address randomisation that position independence buys the game.
    target_link_options(zd_build_flags INTERFACE -fsanitize=address,undefined
                        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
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

# Precompiled Qt headers for a layer, and the JSON library with the declarations that its document
# type's functions are generated once, in zd_base (platform/json_templates.h): without them every
# batch that reads JSON generated them again. Headers still declare the JSON types only
# (nlohmann/json_fwd.hpp), and the sources that read JSON still include it themselves, so a build
# without precompiled headers is the same program.
# GUI_TESTS adds the headers of the screens' tests: GoogleTest's, Qt's test driver and the widget
# and painting headers. Without them each of that program's batches parsed them again (a sixth
# of the smaller batches' compile time, docs/build_settings.md). The same widget headers gave
# the screens' own batches nothing measurable, nor GoogleTest's header the engine's tests: there
# these headers are a small part of a batch.
option(ZD_PRECOMPILE_HEADERS "Precompile the Qt headers of each layer" ON)
function(zd_precompile_qt target)
    if(NOT ZD_PRECOMPILE_HEADERS)
        return()
    endif()
    set(headers <QtCore/QObject> <QtCore/QString> <QtCore/QTimer> <QtCore/QCoreApplication>
                <string> <vector> <memory> <optional> <functional> <map>)
    if("GUI_TESTS" IN_LIST ARGN)
        list(APPEND headers <gtest/gtest.h> <QtGui/QPainter> <QtGui/QPainterPath> <QtWidgets/QWidget>
             <QtWidgets/QBoxLayout> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QApplication>
             <QtTest/QTest>)
    endif()
    list(APPEND headers <platform/json_templates.h>)
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Every program of the sanitizer build starts from the settings of src/sanitizer_defaults.cpp.
# Added once every target exists (after the batches, so it compiles on its own).
function(zd_sanitizer_defaults dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/sanitizer_defaults.cpp)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        zd_sanitizer_defaults(${subdir})
    endforeach()
endfunction()
