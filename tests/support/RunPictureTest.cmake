# Runs one picture test (see PictureTests.cmake): cmake -DORBICON=… -DLFKIT=…
# -DLIGHT_FIELD=… -DOUTPUT=DIR -DARGS=… [-DENVIRONMENT=…] -DREFERENCE=… or
# -DEXPECTED_ARGS=… -DCOMPARE=… -DSEPARATOR=… -P RunPictureTest.cmake
foreach(_list ARGS ENVIRONMENT REFERENCE EXPECTED_ARGS COMPARE)
  string(REPLACE "${SEPARATOR}" ";" ${_list} "${${_list}}")
endforeach()

file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
set(_actual ${OUTPUT}/actual.png)
set(_expected ${OUTPUT}/expected.png)
set(_camera ${OUTPUT}/camera.json)

# Runs a command; a failure ends the test with the command and its output.
function(run_step what)
  list(JOIN ARGN " " _line)
  message(STATUS "${what}: ${_line}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_out)
    message(STATUS "${_out}")
  endif()
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${_result}):\n${_err}\npictures in ${OUTPUT}")
  endif()
endfunction()

set(_camera_out "")
if(HAS_REFERENCE)
  set(_camera_out --camera-out ${_camera})
endif()
run_step("render" ${CMAKE_COMMAND} -E env ${ENVIRONMENT}
  ${ORBICON} --render ${_actual} ${_camera_out} ${ARGS} ${LIGHT_FIELD})
if(HAS_REFERENCE)
  run_step("reference" ${LFKIT} reference ${REFERENCE} --camera ${_camera} -o ${_expected})
else()
  run_step("expected" ${ORBICON} --render ${_expected} ${EXPECTED_ARGS} ${LIGHT_FIELD})
endif()
run_step("compare" ${LFKIT} compare ${_actual} ${_expected} ${COMPARE}
  --diff ${OUTPUT}/difference.png)
