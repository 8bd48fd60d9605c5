# Configures the tree with the fuzz build's component list (components.txt) into a scratch folder,
# with the default compiler and LUMARC_FUZZ off: a list that leaves out a folder something in it
# needs fails here, in `make test`, rather than in `make fuzz` on a machine with clang.
#   cmake -DSOURCE=<tree> -DSCRATCH=<folder> -DGENERATOR=<generator> -P ConfigureCheck.cmake
file(STRINGS ${SOURCE}/fuzz/components.txt components REGEX "^[^#]")
foreach(component IN LISTS components)
  if(NOT EXISTS ${SOURCE}/${component}/CMakeLists.txt)
    message(FATAL_ERROR "fuzz/components.txt names ${component}, which is no component folder")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G ${GENERATOR} -DLUMARC_FUZZ=OFF
          "-DLUMARC_COMPONENTS=${components}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fuzz component list does not configure:\n${errors}")
endif()
