# The check that every test source of the tree is run by CTest: a test folder left out of its
# parent's CMakeLists.txt, a new component's folder not yet listed, a file left out of its folder's
# list, or one compiled into a program that is no registered test program, would otherwise take its
# cases away without a word (the tests still pass, there are only fewer of them). Needs nothing but
# CMake, so a scratch project can include it alone (testing/tests).

# lumarc_targets_below(<out> <folder>): every target declared in <folder> and below.
function(lumarc_targets_below out dir)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    lumarc_targets_below(below ${sub})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# What a test source is called in this tree, inside a folder named tests.
set(LUMARC_TEST_SOURCE_PATTERNS *Test.cpp *Tests.cpp *_test.cpp *_tests.cpp)

# lumarc_ctest_runs(<target>): CTest runs the program <target> (lumarc_add_test_program says so for
# each it registers). The test sources compiled into it, or into a library it links, are run.
function(lumarc_ctest_runs target)
  set_property(TARGET ${target} PROPERTY LUMARC_RUN_BY_CTEST ON)
endfunction()

# lumarc_linked_targets(<out> <target>...): the targets and every target they link or take the
# objects of, however deep, each once.
function(lumarc_linked_targets out)
  set(seen "")
  set(queue ${ARGN})
  while(queue)
    list(POP_FRONT queue current)
    if(DEFINED seen_${current})
      continue()
    endif()
    set(seen_${current} TRUE)
    list(APPEND seen ${current})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES SOURCES)
      get_target_property(values ${current} ${property})
      foreach(link IN LISTS values)
        if(link MATCHES "^\\$<(TARGET_OBJECTS|LINK_ONLY):([^>]+)>$")
          set(link ${CMAKE_MATCH_2})
        endif()
        if(NOT DEFINED seen_${link} AND TARGET ${link})
          get_target_property(real ${link} ALIASED_TARGET)
          if(real)
            set(link ${real})
          endif()
          list(APPEND queue ${link})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Whether <file> lies in a build tree (a folder above it, below the top, holds a CMakeCache.txt).
function(lumarc_in_a_build_tree out file)
  get_filename_component(dir ${file} DIRECTORY)
  string(FIND "${dir}" "${CMAKE_SOURCE_DIR}/" below_top)
  while(below_top EQUAL 0)
    if(EXISTS ${dir}/CMakeCache.txt)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
    string(FIND "${dir}" "${CMAKE_SOURCE_DIR}/" below_top)
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# lumarc_check_test_sources(ROOTS <folder>...): called once, at the end of the top-level
# CMakeLists.txt. ROOTS are the folders (relative to the top) that it may add with
# add_subdirectory, whether this configuration adds them or not (LUMARC_COMPONENTS builds only
# some). Every test source of the tree must be a source of a program CTest runs
# (lumarc_ctest_runs) or of a library such a program links; configuring fails otherwise, naming
# each file. Only one below a root this configuration leaves out (and not below another root inside
# it, which counts on its own) is left alone; one in a folder no root holds - a new component not
# yet listed - is named. Build trees inside the top are not looked in. The folders are globbed
# again at each build, so a test source added later and run by nothing fails that build's
# configure.
function(lumarc_check_test_sources)
  cmake_parse_arguments(ARG "" "" "ROOTS" ${ARGN})
  get_property(added DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(roots "")
  foreach(root IN LISTS ARG_ROOTS)
    get_filename_component(root ${root} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    list(APPEND roots ${root})
  endforeach()
  list(REMOVE_DUPLICATES roots)

  # Each source of what CTest runs is marked by a variable of its own, so that looking one up
  # costs the same however many there are.
  set(programs "")
  lumarc_targets_below(targets ${CMAKE_SOURCE_DIR})
  foreach(program IN LISTS targets)
    get_target_property(ctest ${program} LUMARC_RUN_BY_CTEST)
    if(ctest)
      list(APPEND programs ${program})
    endif()
  endforeach()
  lumarc_linked_targets(linked ${programs})
  foreach(target IN LISTS linked)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    # Every source is marked, whatever its name: only the files the glob finds by
    # LUMARC_TEST_SOURCE_PATTERNS are looked up.
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "^\\$<")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
        set(run_${source} TRUE)
      endif()
    endforeach()
  endforeach()

  # Every folder at the top but hidden ones and build trees, which hold copies and generated
  # sources: a folder holding a CMakeCache.txt, or one of no component (no CMakeLists.txt) whose
  # folders do, as build/ does. It is not walked at all, for the glob runs at every build; a build
  # tree further in is told by the files found there.
  file(GLOB tops LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/*)
  set(patterns "")
  foreach(top IN LISTS tops)
    get_filename_component(name ${top} NAME)
    set(caches "")
    if(NOT EXISTS ${top}/CMakeLists.txt)
      file(GLOB caches ${top}/*/CMakeCache.txt)
    endif()
    if(NOT IS_DIRECTORY ${top} OR name MATCHES "^\\." OR EXISTS ${top}/CMakeCache.txt OR caches)
      continue()
    endif()
    foreach(pattern IN LISTS LUMARC_TEST_SOURCE_PATTERNS)
      list(APPEND patterns ${top}/${pattern})
    endforeach()
  endforeach()
  set(found "")
  if(patterns)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
  endif()

  set(orphans "")
  foreach(file IN LISTS found)
    file(RELATIVE_PATH below ${CMAKE_SOURCE_DIR} ${file})
    if(NOT "/${below}" MATCHES "/tests/" OR DEFINED run_${file})
      continue()
    endif()
    string(FIND "${file}" "${CMAKE_BINARY_DIR}/" in_build_tree)
    if(in_build_tree EQUAL 0)
      continue()
    endif()
    # The innermost root that holds the file answers for it: left alone when it is not added.
    set(holder "")
    foreach(root IN LISTS roots)
      string(FIND "${file}" "${root}/" in_root)
      string(LENGTH "${root}" root_length)
      string(LENGTH "${holder}" holder_length)
      if(in_root EQUAL 0 AND root_length GREATER holder_length)
        set(holder ${root})
      endif()
    endforeach()
    if(holder AND NOT holder IN_LIST added)
      continue()
    endif()
    lumarc_in_a_build_tree(built ${file})
    if(NOT built)
      list(APPEND orphans ${below})
    endif()
  endforeach()
  if(orphans)
    list(SORT orphans)
    list(JOIN orphans "\n  " named)
    message(FATAL_ERROR "Test sources that no CTest test runs (a folder left out of its parent's "
                        "CMakeLists.txt or of LUMARC_ALL_COMPONENTS, a file left out of its "
                        "folder's list, or one compiled only into a program that is no "
                        "lumarc_test):\n"
                        "  ${named}")
  endif()
endfunction()
