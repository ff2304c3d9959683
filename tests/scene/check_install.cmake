# Installs the build BUILD_DIR into a fresh PREFIX and checks that the installed files are
# there (the manual pages compressed, as Debian installs them): cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(missing "")
foreach(program bin/sphergen bin/sphergen-scene)
  if(NOT EXISTS "${PREFIX}/${program}" OR IS_DIRECTORY "${PREFIX}/${program}")
    list(APPEND missing "${program}")
  endif()
endforeach()
foreach(page share/man/man1/sphergen.1.gz share/man/man1/sphergen-scene.1.gz
             share/doc/sphergen/copyright share/doc/sphergen/changelog.gz
             share/sphergen/molecule.pov)
  if(NOT EXISTS "${PREFIX}/${page}")
    list(APPEND missing "${page}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed under ${PREFIX}: ${missing}")
endif()

execute_process(COMMAND "${PREFIX}/bin/sphergen-scene" --help RESULT_VARIABLE status
                OUTPUT_VARIABLE help)
if(NOT status EQUAL 0 OR NOT help MATCHES "^Usage: sphergen-scene")
  message(FATAL_ERROR "the installed sphergen-scene does not run: status ${status}\n${help}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed layout complete")
