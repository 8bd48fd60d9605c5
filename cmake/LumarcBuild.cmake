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

# lumarc_test(name SOURCES ... LIBS ...): one GoogleTest program, every test registered with CTest.
# Tests run with a private $LUMARC_HOME and temporary folder each (see the test-support fixture).
function(lumarc_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} lumarc_test_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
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
