# The check that every test source of the tree is compiled into some program: a test folder left
# out of its parent's CMakeLists.txt, or a file left out of its folder's list, would otherwise
# take its cases away without a word (the tests still pass, there are only fewer of them). Needs
# nothing but CMake, so a scratch project can include it alone (testing/tests).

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

# lumarc_check_test_sources(ROOTS <folder>...): called once, at the end of the top-level
# CMakeLists.txt. ROOTS are the folders (relative to the top) that it may add with
# add_subdirectory, whether this configuration adds them or not (LUMARC_COMPONENTS builds only
# some). Every test source below a root it added (but not below another root inside it, which
# counts on its own) must be a source of a library or program of the tree; configuring fails
# otherwise, naming each file. The folders are globbed again at each build, so a test source
# added later and compiled nowhere fails that build's configure.
function(lumarc_check_test_sources)
  cmake_parse_arguments(ARG "" "" "ROOTS" ${ARGN})
  get_property(added DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(roots "")
  foreach(root IN LISTS ARG_ROOTS)
    get_filename_component(root ${root} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
    list(APPEND roots ${root})
  endforeach()
  list(REMOVE_DUPLICATES roots)

  set(compiled "")
  lumarc_targets_below(targets ${CMAKE_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|(STATIC|SHARED|MODULE|OBJECT)_LIBRARY)$")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "^\\$<")
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
        list(APPEND compiled ${source})
      endif()
    endforeach()
  endforeach()

  set(orphans "")
  foreach(root IN LISTS roots)
    if(NOT root IN_LIST added)
      continue()
    endif()
    set(patterns "")
    foreach(pattern IN LISTS LUMARC_TEST_SOURCE_PATTERNS)
      list(APPEND patterns ${root}/${pattern})
    endforeach()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
    foreach(file IN LISTS found)
      file(RELATIVE_PATH below ${root} ${file})
      if(NOT "/${below}" MATCHES "/tests/" OR file IN_LIST compiled)
        continue()
      endif()
      string(FIND "${file}" "${CMAKE_BINARY_DIR}/" in_build_tree)
      if(in_build_tree EQUAL 0)
        continue()
      endif()
      # A root inside this one answers for its own files.
      set(nested FALSE)
      foreach(other IN LISTS roots)
        string(FIND "${file}" "${other}/" in_other)
        string(LENGTH "${other}" other_length)
        string(LENGTH "${root}" root_length)
        if(in_other EQUAL 0 AND other_length GREATER root_length)
          set(nested TRUE)
        endif()
      endforeach()
      if(NOT nested)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
        list(APPEND orphans ${shown})
      endif()
    endforeach()
  endforeach()
  if(orphans)
    list(SORT orphans)
    list(JOIN orphans "\n  " named)
    message(FATAL_ERROR "Test sources compiled into no program (a folder left out of its "
                        "parent's CMakeLists.txt, or a file left out of its folder's list):\n"
                        "  ${named}")
  endif()
endfunction()
