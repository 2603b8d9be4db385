# The distribution's hardening flags (stack protector, format checks,
# fortified library calls, read-only relocations bound at start), as Debian
# builds its own packages with them, asked of dpkg-buildflags so that they
# follow the system they are built on. The build type keeps choosing the
# optimisation and debug information. The sanitizer and fuzz builds bring
# instrumentation of their own and go without.

option(KAVOTH_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)

if(NOT KAVOTH_HARDENING OR KAVOTH_SANITIZE OR KAVOTH_TSAN OR KAVOTH_FUZZ)
  return()
endif()
find_program(KAVOTH_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT KAVOTH_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: building without the distribution's hardening flags")
  return()
endif()

# Everything the distribution offers, unless the builder chose otherwise.
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(_maint_options "hardening=+all")
endif()

function(_kavoth_buildflags kind out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${_maint_options}"
            ${KAVOTH_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${_rc}")
  endif()
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  # Optimisation and debug information are the build type's; the prefix
  # map would name the folder dpkg-buildflags happened to run in.
  list(FILTER _flags EXCLUDE REGEX "^-O.*$|^-g.*$|^-f(file|debug|macro)-prefix-map=")
  set(${out} ${_flags} PARENT_SCOPE)
endfunction()

_kavoth_buildflags(CPPFLAGS _cppflags)
_kavoth_buildflags(CFLAGS _cflags)
_kavoth_buildflags(CXXFLAGS _cxxflags)
_kavoth_buildflags(LDFLAGS _ldflags)

# Fortified calls need an optimised build; without one the C library warns,
# which fails a build with warnings as errors.
set(_optimised "$<NOT:$<CONFIG:Debug>>")
foreach(_flag IN LISTS _cppflags)
  if(_flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options("$<${_optimised}:${_flag}>")
  else()
    add_compile_options("${_flag}")
  endif()
endforeach()
foreach(_flag IN LISTS _cflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:C>:${_flag}>")
endforeach()
foreach(_flag IN LISTS _cxxflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${_flag}>")
endforeach()
add_link_options(${_ldflags})
message(STATUS "Hardening flags (${_maint_options}): ${_cppflags};${_cxxflags};${_ldflags}")
