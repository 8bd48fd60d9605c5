# Shared build settings and the helpers every component uses to declare its libraries, programs
# and tests, so that output folders, run paths, warnings and sanitizers are set in one place.
include(GNUInstallDirs)
include(GoogleTest)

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
if(LUMARC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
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

# lumarc_test(name SOURCES ... LIBS ... [TIMEOUT seconds] [TEST_TIMEOUTS Suite.Test=seconds ...]):
# one GoogleTest program, every test registered with CTest. testing/'s main gives each test its own
# $LUMARC_HOME, temporary folder and outbox, and stops a test that outlives its limit: TIMEOUT for
# every test of the program, TEST_TIMEOUTS for single tests (names as CTest lists them). CTest's
# own timeout is a little longer, a backstop for a program that cannot stop itself.
function(lumarc_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;TEST_TIMEOUTS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${LUMARC_TEST_TIMEOUT})
  endif()
  lumarc_test_time_limits(limits ${name} ${ARG_TIMEOUT} "${ARG_TEST_TIMEOUTS}")
  add_executable(${name} ${ARG_SOURCES} ${limits})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumarc_test_main)
  math(EXPR backstop "${ARG_TIMEOUT} + 15")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${backstop}
               ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1")
  if(ARG_TEST_TIMEOUTS)
    # Read by CTest after the discovered tests, so the named ones exist by then.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_timeouts.cmake)
    set(lines "")
    foreach(item IN LISTS ARG_TEST_TIMEOUTS)
      string(REGEX MATCH "^(.*)=([0-9]+)$" matched "${item}")
      if(NOT matched)
        message(FATAL_ERROR "lumarc_test(${name}): TEST_TIMEOUTS entry '${item}' is not Name=seconds")
      endif()
      math(EXPR seconds "${CMAKE_MATCH_2} + 15")
      string(APPEND lines "set_tests_properties(\"${CMAKE_MATCH_1}\" PROPERTIES TIMEOUT ${seconds})\n")
    endforeach()
    file(WRITE ${script} "${lines}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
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

include(LumarcForwarders)

include(LumarcResources)

include(LumarcDialogs)
