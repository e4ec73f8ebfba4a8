# Command-line picture tests, one CMake call each. The light field is one that
# orbicon_light_field() makes once per test run; a picture test renders with
# orbicon, gets the expected picture (traced by lfkit reference from the
# camera orbicon wrote, or rendered by orbicon with other options) and lets
# lfkit compare decide against the thresholds. The pictures stay in
# build/tests/pictures/NAME/ (actual.png, expected.png, difference.png).

set(ORBICON_PICTURE_DIR ${CMAKE_BINARY_DIR}/tests/pictures)
file(MAKE_DIRECTORY ${ORBICON_PICTURE_DIR})
set(_picture_environment "LIBGL_ALWAYS_SOFTWARE=1;QT_QPA_PLATFORM=xcb")

# Lists travel to the driver script joined with this, since CTest would split
# them at their semicolons.
set(_picture_separator "^^")

# orbicon_picture_test(NAME LIGHT_FIELD fixture file ARGS orbicon-options...
#   [ENVIRONMENT VAR=value...]                     for the orbicon that renders
#   REFERENCE lfkit-reference-options... | EXPECTED_ARGS orbicon-options...
#   [MIN_PSNR dB] [MIN_OBJECT_PSNR dB] [MIN_SILHOUETTE share] [MAX_HOLES pixels]
#   [BACKGROUND r,g,b] [BACKGROUND_TOLERANCE steps])
function(orbicon_picture_test name)
  cmake_parse_arguments(PARSE_ARGV 1 T ""
    "MIN_PSNR;MIN_OBJECT_PSNR;MIN_SILHOUETTE;MAX_HOLES;BACKGROUND;BACKGROUND_TOLERANCE"
    "LIGHT_FIELD;ARGS;ENVIRONMENT;REFERENCE;EXPECTED_ARGS")
  list(LENGTH T_LIGHT_FIELD _given)
  if(NOT _given EQUAL 2)
    message(FATAL_ERROR "orbicon_picture_test(${name}): give LIGHT_FIELD fixture file")
  endif()
  list(GET T_LIGHT_FIELD 0 _fixture)
  list(GET T_LIGHT_FIELD 1 _file)
  if(DEFINED T_REFERENCE AND NOT DEFINED T_EXPECTED_ARGS)
    set(_has_reference 1)
  elseif(DEFINED T_EXPECTED_ARGS AND NOT DEFINED T_REFERENCE)
    set(_has_reference 0)
  else()
    message(FATAL_ERROR "orbicon_picture_test(${name}): give REFERENCE or EXPECTED_ARGS")
  endif()
  set(_compare "")
  foreach(_threshold MIN_PSNR MIN_OBJECT_PSNR MIN_SILHOUETTE MAX_HOLES)
    if(DEFINED T_${_threshold})
      string(TOLOWER "--${_threshold}" _option)
      string(REPLACE "_" "-" _option "${_option}")
      list(APPEND _compare ${_option} ${T_${_threshold}})
    endif()
  endforeach()
  if(NOT _compare)
    message(FATAL_ERROR "orbicon_picture_test(${name}): no threshold")
  endif()
  if(DEFINED T_BACKGROUND)
    list(APPEND _compare --mask-background ${T_BACKGROUND})
  endif()
  if(DEFINED T_BACKGROUND_TOLERANCE)
    list(APPEND _compare --mask-tolerance ${T_BACKGROUND_TOLERANCE})
  endif()
  set(_lists "")
  foreach(_list ARGS ENVIRONMENT REFERENCE EXPECTED_ARGS)
    string(REPLACE ";" "${_picture_separator}" _joined "${T_${_list}}")
    list(APPEND _lists "-D${_list}=${_joined}")
  endforeach()
  string(REPLACE ";" "${_picture_separator}" _joined "${_compare}")
  add_test(NAME picture.${name}
    COMMAND ${CMAKE_COMMAND}
      -DORBICON=$<TARGET_FILE:orbicon> -DLFKIT=$<TARGET_FILE:lfkit>
      -DLIGHT_FIELD=${ORBICON_FIXTURE_DIR}/${_fixture}/${_file}
      -DOUTPUT=${ORBICON_PICTURE_DIR}/${name}
      -DHAS_REFERENCE=${_has_reference}
      ${_lists} -DCOMPARE=${_joined} -DSEPARATOR=${_picture_separator}
      -P ${CMAKE_SOURCE_DIR}/tests/support/RunPictureTest.cmake)
  set_tests_properties(picture.${name} PROPERTIES FIXTURES_REQUIRED ${_fixture}
    LABELS gl ENVIRONMENT "${_picture_environment}")
endfunction()
