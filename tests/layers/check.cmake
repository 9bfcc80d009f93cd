# Builds the right-way target, which must build, then each wrong-way
# target, which must fail for want of the header it includes.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target right_way
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "an include the right way did not build:\n${out}")
endif()
list(LENGTH TARGETS count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET TARGETS ${i} target)
  list(GET HEADERS ${i} header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0)
    message(FATAL_ERROR "${target}: an include the wrong way (${header}) built")
  endif()
  string(FIND "${out}" "${header}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${target} failed, but not for ${header}:\n${out}")
  endif()
  message(STATUS "${target}: ${header} is out of reach, as it must be")
endforeach()
