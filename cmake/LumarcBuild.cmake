# Shared build settings and the helpers every component uses to declare its libraries, programs
# and tests, so that output folders, run paths, warnings and sanitizers are set in one place.
include(GNUInstallDirs)

set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The installation has two folders: Lumarc/ for the deliverables and common/ for the platform
# libraries. Each shared object finds its neighbours in either, wherever the tree is moved.
set(LUMARC_INSTALL_PRODUCT_DIR Lumarc)
set(LUMARC_INSTALL_COMMON_DIR common)
set(CMAKE_INSTALL_RPATH "$ORIGIN:$ORIGIN/../common:$ORIGIN/../Lumarc")
set(CMAKE_BUILD_RPATH_USE_ORIGIN OFF)
# DT_RUNPATH rather than DT_RPATH, so LD_LIBRARY_PATH can still override in tests.
add_link_options("LINKER:--enable-new-dtags")

add_compile_options(-Wall -Wextra)

# Linking is a large part of the build: some seventy test programs, each bound to the sanitized
# libraries. lld links them several times faster than the default linker; a machine without it
# keeps the default. LUMARC_LINKER names another (e.g. bfd, gold, mold), or "default".
find_program(LUMARC_LLD ld.lld)
if(LUMARC_LLD)
  set(LUMARC_LINKER lld CACHE STRING "The linker (-fuse-ld=), or default")
else()
  set(LUMARC_LINKER default CACHE STRING "The linker (-fuse-ld=), or default")
endif()
if(NOT LUMARC_LINKER STREQUAL "default")
  add_link_options(-fuse-ld=${LUMARC_LINKER})
endif()
# Debug information stays in a .dwo file beside each object: the linker neither reads nor copies
# it, and the debugger still finds it there.
# How much debug information the Debug configuration carries: "full" (-g), or "lines" (-g1: line
# tables and function names, what a sanitizer's report and a backtrace need). The test build of
# `make test` takes lines, which makes its compiles about an eighth cheaper; configure with full
# to inspect variables in a debugger.
set(LUMARC_DEBUG_INFO full CACHE STRING "Debug information of the Debug configuration: full or lines")
set_property(CACHE LUMARC_DEBUG_INFO PROPERTY STRINGS full lines)
if(LUMARC_DEBUG_INFO STREQUAL "lines")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
elseif(NOT LUMARC_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "LUMARC_DEBUG_INFO is full or lines, not '${LUMARC_DEBUG_INFO}'")
endif()
option(LUMARC_SPLIT_DWARF "Keep debug information out of the linked files (-gsplit-dwarf)" ON)
if(LUMARC_SPLIT_DWARF AND NOT LUMARC_FUZZ)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
endif()
if(LUMARC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# What the test programs' own sources (lumarc_test, and their precompiled header) leave out of the
# sanitized build: the UndefinedBehaviorSanitizer's checks made at every member access and call
# (a null object, an object's alignment, its dynamic type). They are most of what the sanitizer
# costs a test source's compile, and in a test's own code they find little the AddressSanitizer
# would not (a null object is a fault it reports when touched). Every library and program of the
# system, the test support included, keeps them all.
set(LUMARC_TEST_SOURCE_OPTIONS "")
if(LUMARC_SANITIZE)
  set(LUMARC_TEST_SOURCE_OPTIONS -fno-sanitize=vptr,alignment,null)
endif()
# Every library of a fuzz build carries the coverage the fuzzer steers by; only the fuzz
# programs link libFuzzer itself.
if(LUMARC_FUZZ)
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# Python, resolved once to the real interpreter: a version manager's shim found on the PATH can
# cost more than a second a start, and the generators and the tests start Python often.
if(NOT LUMARC_PYTHON)
  find_program(LUMARC_PYTHON_ON_PATH NAMES python3 REQUIRED)
  execute_process(COMMAND ${LUMARC_PYTHON_ON_PATH} -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE resolved OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(LUMARC_PYTHON ${resolved} CACHE FILEPATH "The Python interpreter the build and tests start")
endif()
set(Python3_EXECUTABLE ${LUMARC_PYTHON} CACHE FILEPATH "The Python interpreter" FORCE)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# lumarc_platform_library(name [COMMON|PRODUCT] SOURCES ... ): a shared library installed into
# common/ (platform) or Lumarc/ (deliverables). Public headers live in <folder>/include.
function(lumarc_shared_library name)
  cmake_parse_arguments(ARG "PRODUCT;COMMON" "" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  # Each library binds its own functions to itself: two libraries that both define DllMain (or
  # any other same-named function) must each reach their own from their entry runner.
  target_link_options(${name} PRIVATE "LINKER:-Bsymbolic-functions")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC
      $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  endif()
  if(ARG_PRODUCT)
    set(dest ${LUMARC_INSTALL_PRODUCT_DIR})
  else()
    set(dest ${LUMARC_INSTALL_COMMON_DIR})
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION ${dest} RUNTIME DESTINATION ${dest})
endfunction()

# lumarc_generated_sources(<out> <target> [WITH_OPTIONS]): the sources of <target> made in the
# build tree that must compile apart from its unity unit (JNI entry points, which several targets
# generate under the same private names), and with WITH_OPTIONS also those given compile options of
# their own. A generated source marked LUMARC_UNITY_MEMBER (string tables, dialog templates, menus,
# registrar scripts, time limits: each keeps its names in a namespace after its own file name, or
# is the only one of its kind in its target) joins the unit like a written one, which spares the
# build a compiler start for every few lines of data. Generator expressions are skipped.
function(lumarc_generated_sources out target)
  cmake_parse_arguments(ARG "WITH_OPTIONS" "" "" ${ARGN})
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(found "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(member ${source} TARGET_DIRECTORY ${target} LUMARC_UNITY_MEMBER)
    if(member)
      continue()
    endif()
    string(FIND "${path}" "${CMAKE_BINARY_DIR}/" in_build_tree)
    set(options "")
    if(ARG_WITH_OPTIONS)
      get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    endif()
    if(in_build_tree EQUAL 0 OR options)
      list(APPEND found ${source})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# lumarc_unity_libraries(<folder>): every library declared in <folder> and below (shared, static,
# module and object libraries: lumarc_shared_library, plain add_library, test support) compiles its
# sources as one translation unit, so the headers its files share (the platform, the standard
# library) are parsed once per library instead of once per file. Names a library's file keeps to
# itself must therefore differ between the files of one library. A generated source not marked as
# a member of the unit (lumarc_generated_sources) stays apart, and so does a source with options of
# its own.
# A library named in LUMARC_UNITY_LIBRARIES_EXCLUDED keeps compiling file by file.
function(lumarc_unity_libraries dir)
  lumarc_targets_below(targets ${dir})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(SHARED|STATIC|MODULE|OBJECT)_LIBRARY$"
       OR target IN_LIST LUMARC_UNITY_LIBRARIES_EXCLUDED)
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    lumarc_generated_sources(apart ${target} WITH_OPTIONS)
    if(apart)
      set_source_files_properties(${apart} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The test programs' precompiled header (testing/CMakeLists.txt) rides on their unity units: a
# tree built file by file checks that each file includes what it uses, which a header forced into
# every source would hide. GCC only: the fuzz build's clang keeps to plain sources.
if(LUMARC_PRECOMPILED_HEADERS AND LUMARC_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(LUMARC_TEST_PCH ON)
else()
  set(LUMARC_TEST_PCH OFF)
endif()

# lumarc_use_pch_ccache(target): a target that makes or loads a precompiled header goes through
# ccache with the sloppiness ccache asks for then (pch_defines, time_macros); without it ccache
# would compile every such source again, uncached.
function(lumarc_use_pch_ccache target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

# lumarc_test_precompiled_headers(<folder>): the generated sources every test program in <folder>
# and below compiles apart from its unit (lumarc_generated_sources) compile without the test
# programs' precompiled header: each includes neither gtest nor most of the standard library, so
# loading the header would cost it more than it saves. Called once, after every component has
# added its sources.
function(lumarc_test_precompiled_headers dir)
  lumarc_targets_below(targets ${dir})
  foreach(target IN LISTS targets)
    get_target_property(is_test ${target} LUMARC_TEST_PROGRAM)
    if(NOT is_test)
      continue()
    endif()
    lumarc_generated_sources(generated ${target})
    if(generated)
      set_source_files_properties(${generated} TARGET_DIRECTORY ${target}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# The time limit of a test, in seconds, unless its program or the test itself names a larger one.
set(LUMARC_TEST_TIMEOUT 90)

# lumarc_test_time_limits(out name seconds "Suite.Test=seconds;..."): the generated source that
# gives a program linking lumarc_test_main its time limits (`out` names it). The limits live in a
# source of their own, so changing one rebuilds only that file.
function(lumarc_test_time_limits out name ARG_TIMEOUT named_list)
  string(JOIN "," named ${named_list})
  set(limits ${CMAKE_CURRENT_BINARY_DIR}/${name}_time_limits.cpp)
  file(READ ${Lumarc_SOURCE_DIR}/testing/src/program_timeout.cpp.in template)
  string(CONFIGURE "${template}" content @ONLY)
  file(GENERATE OUTPUT ${limits} CONTENT "${content}")
  set(${out} ${limits} PARENT_SCOPE)
endfunction()

# How long CTest lets one whole test program (or one shard of it) run before it stops it, unless
# the program names a longer limit. The watchdog of the shared test main stops a single test that
# outlives its own limit and names it; this is the backstop for a program that cannot stop itself.
set(LUMARC_TEST_PROGRAM_TIMEOUT 600)

# lumarc_add_test_program(target LIMIT seconds [SHARDS n] [PROGRAM_TIMEOUT seconds]
#                         [ONCE_PER_PROCESS] [ENVIRONMENT ...]): registers a GoogleTest program
# with CTest as one test that runs all its cases in one process (or as n tests, each a shard of its
# cases, named target.0 .. target.n-1). LIMIT is the longest single case's limit; CTest starts the
# programs with the longest limits first, so a long program does not start last on a busy machine.
# ONCE_PER_PROCESS marks a program whose cases check what is installed once per process: it is
# labelled once_per_process, and scripts/shuffled.py runs it shuffled but never repeated in one
# process. Every such program is labelled gtest: the scripts that run the test build otherwise
# (shuffled.py, cases-alone.py) run those, and fail one that cannot list its cases.
function(lumarc_add_test_program target)
  cmake_parse_arguments(ARG "ONCE_PER_PROCESS" "LIMIT;SHARDS;PROGRAM_TIMEOUT" "ENVIRONMENT"
                        ${ARGN})
  set(labels gtest)
  # Its test sources are run (cmake/LumarcTestSources.cmake).
  lumarc_ctest_runs(${target})
  if(ARG_ONCE_PER_PROCESS)
    list(APPEND labels once_per_process)
  endif()
  if(NOT ARG_PROGRAM_TIMEOUT)
    set(ARG_PROGRAM_TIMEOUT ${LUMARC_TEST_PROGRAM_TIMEOUT})
  endif()
  math(EXPR floor "${ARG_LIMIT} + 300")
  if(ARG_PROGRAM_TIMEOUT LESS floor)
    set(ARG_PROGRAM_TIMEOUT ${floor})
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${ARG_PROGRAM_TIMEOUT} COST ${ARG_LIMIT}
                         ENVIRONMENT "${ARG_ENVIRONMENT}" LABELS "${labels}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    add_test(NAME ${target}.${index} COMMAND ${target})
    set_tests_properties(${target}.${index} PROPERTIES TIMEOUT ${ARG_PROGRAM_TIMEOUT}
      COST ${ARG_LIMIT} LABELS "${labels}"
      ENVIRONMENT "${ARG_ENVIRONMENT};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# lumarc_test(name SOURCES ... LIBS ... [TIMEOUT seconds] [TEST_TIMEOUTS Suite.Test=seconds ...]
#             [SHARDS n] [PROGRAM_TIMEOUT seconds] [ONCE_PER_PROCESS]):
# one GoogleTest program, registered with CTest as one test (or SHARDS tests) running its cases in
# one process. testing/'s main gives each case its own $LUMARC_HOME, temporary folder and outbox,
# puts the environment back after it, and stops a case that outlives its limit, naming it: TIMEOUT
# for every case of the program, TEST_TIMEOUTS for single cases (names as gtest lists them, e.g.
# Suite.Test; an entry that names no case of the program fails it). A suite's set-up and
# tear-down get the longest limit of its cases, the global environments the program's longest.
# One case runs alone with `<program> --gtest_filter=Suite.Test`. ONCE_PER_PROCESS: see
# lumarc_add_test_program.
function(lumarc_test name)
  cmake_parse_arguments(ARG "ONCE_PER_PROCESS" "TIMEOUT;SHARDS;PROGRAM_TIMEOUT"
                        "SOURCES;LIBS;TEST_TIMEOUTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${LUMARC_TEST_TIMEOUT})
  endif()
  set(longest ${ARG_TIMEOUT})
  foreach(item IN LISTS ARG_TEST_TIMEOUTS)
    string(REGEX MATCH "^(.*)=([0-9]+)$" matched "${item}")
    if(NOT matched)
      message(FATAL_ERROR "lumarc_test(${name}): TEST_TIMEOUTS entry '${item}' is not Name=seconds")
    endif()
    if(CMAKE_MATCH_2 GREATER longest)
      set(longest ${CMAKE_MATCH_2})
    endif()
  endforeach()
  lumarc_test_time_limits(limits ${name} ${ARG_TIMEOUT} "${ARG_TEST_TIMEOUTS}")
  add_executable(${name} ${ARG_SOURCES} ${limits})
  target_compile_options(${name} PRIVATE ${LUMARC_TEST_SOURCE_OPTIONS})
  # A test program's sources are compiled as one translation unit: most of a test source's compile
  # is parsing the same headers (gtest, the platform, the fixture), which a program then pays once.
  # Names a test file keeps to itself must therefore differ between the files of one program.
  # The time limits and the generated resources join the unit (lumarc_generated_sources).
  set_source_files_properties(${limits} PROPERTIES LUMARC_UNITY_MEMBER ON)
  if(LUMARC_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumarc_test_main)
  # gtest and the standard library, parsed once for every program (testing/CMakeLists.txt).
  set_target_properties(${name} PROPERTIES LUMARC_TEST_PROGRAM ON)
  if(LUMARC_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM lumarc_test_pch)
    lumarc_use_pch_ccache(${name})
  endif()
  set(once "")
  if(ARG_ONCE_PER_PROCESS)
    set(once ONCE_PER_PROCESS)
  endif()
  lumarc_add_test_program(${name} LIMIT ${longest} SHARDS "${ARG_SHARDS}"
    PROGRAM_TIMEOUT "${ARG_PROGRAM_TIMEOUT}" ${once}
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0"
                "UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# The shared runtime of the sanitizers, for tests in which an outside program (perl, the JVM)
# loads one of our libraries built with them: that program must preload it.
if(LUMARC_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE LUMARC_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE LUMARC_UBSAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(LUMARC_SANITIZER_PRELOAD "${LUMARC_ASAN_RUNTIME}:${LUMARC_UBSAN_RUNTIME}")
else()
  set(LUMARC_SANITIZER_PRELOAD "")
endif()

# A test program whose children load the test switches library (a fault armed by environment in
# the store): the program is given the LD_PRELOAD list as LUMARC_SWITCHES_PRELOAD, the sanitizer
# runtimes first when the tree is built with them.
function(lumarc_use_test_switches target)
  add_dependencies(${target} lumarc_test_switches)
  set(preload $<TARGET_FILE:lumarc_test_switches>)
  if(LUMARC_SANITIZER_PRELOAD)
    set(preload ${LUMARC_SANITIZER_PRELOAD}:${preload})
  endif()
  target_compile_definitions(${target} PRIVATE LUMARC_SWITCHES_PRELOAD="${preload}")
endfunction()

include(LumarcTestSources)

include(LumarcForwarders)

include(LumarcResources)

include(LumarcDialogs)
