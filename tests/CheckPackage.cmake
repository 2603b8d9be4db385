# Builds the Debian package from the build once and has lintian check it as
# Debian checks its own packages: any error or warning fails, and so does a
# program built without the distribution's hardening (lintian reports that
# as information only).
# Usage: cmake -DBUILD_DIR=<build> -DSCRATCH=<scratch> -DCPACK=<cpack>
#              -DCHANGELOG=<packaging/changelog> -P CheckPackage.cmake
find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message(FATAL_ERROR "lintian is not installed; scripts/install-deps.sh installs it")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND "${CPACK}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${SCRATCH}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${rc}\n${out}")
endif()
file(GLOB debs "${SCRATCH}/*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${SCRATCH}, found: ${debs}")
endif()

# The changelog's newest entry is the version being packaged.
execute_process(COMMAND dpkg-parsechangelog -l "${CHANGELOG}" -S Version
  OUTPUT_VARIABLE changelog_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
execute_process(COMMAND dpkg-deb --field "${debs}" Version
  OUTPUT_VARIABLE package_version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT changelog_version STREQUAL package_version)
  message(FATAL_ERROR "the package is version '${package_version}', the newest entry of "
                      "${CHANGELOG} is '${changelog_version}'")
endif()

execute_process(COMMAND "${LINTIAN}" --display-info --fail-on none "${debs}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lintian failed: ${rc}\n${errors}")
endif()
string(REGEX MATCHALL "(^|\n)([EW]: [^\n]*|I: [^\n]*hardening-[^\n]*)" faults "${report}")
if(faults)
  message(FATAL_ERROR "lintian:\n${report}")
endif()
message(STATUS "lintian:\n${report}")
file(REMOVE_RECURSE "${SCRATCH}")
