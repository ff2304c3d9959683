# Installs the build BUILD_DIR into a fresh PREFIX and checks that the installed files are
# there (the manual pages compressed, as Debian installs them): cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(missing "")
set(programs bin/sphergen bin/sphergen-scene)
set(pages share/man/man1/sphergen.1.gz share/man/man1/sphergen-scene.1.gz)
if(WITH_IMPORT)
  list(APPEND programs bin/sphergen-import)
  list(APPEND pages share/man/man1/sphergen-import.1.gz)
endif()
foreach(program ${programs})
  if(NOT EXISTS "${PREFIX}/${program}" OR IS_DIRECTORY "${PREFIX}/${program}")
    list(APPEND missing "${program}")
  endif()
endforeach()
foreach(page ${pages} share/doc/sphergen/copyright share/doc/sphergen/changelog.gz
             share/sphergen/molecule.pov share/sphergen/CAFFEINE.dat)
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
if(WITH_IMPORT)
  execute_process(COMMAND "${PREFIX}/bin/sphergen-import" --help RESULT_VARIABLE status
                  OUTPUT_VARIABLE help)
  if(NOT status EQUAL 0 OR NOT help MATCHES "^Usage: sphergen-import")
    message(FATAL_ERROR "the installed sphergen-import does not run: status ${status}\n${help}")
  endif()
endif()

# The example scene renders from a copy of its installed folder, as its first lines say:
# the installed sphergen converts the caffeine beside it, and POV-Ray parses the scene with
# the include file without an error or a warning.
find_program(POVRAY povray)
if(NOT POVRAY)
  message(FATAL_ERROR "povray is not installed; install Debian's package povray "
                      "(CI installs it from .ci/packages/scene.txt)")
endif()
file(COPY "${PREFIX}/share/sphergen/" DESTINATION "${PREFIX}/example")
execute_process(COMMAND "${PREFIX}/bin/sphergen" caffeine WORKING_DIRECTORY "${PREFIX}/example"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "^Processing file: CAFFEINE"
   OR NOT EXISTS "${PREFIX}/example/CAFFEINE.inc")
  message(FATAL_ERROR "the installed sphergen does not convert the installed caffeine: "
                      "status ${status}\n${output}${errors}")
endif()
execute_process(COMMAND "${POVRAY}" +Imolecule.pov +Omolecule.png +W80 +H60 -D -P
                WORKING_DIRECTORY "${PREFIX}/example"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR output MATCHES "Parse Error|Parse Warning"
   OR NOT EXISTS "${PREFIX}/example/molecule.png")
  message(FATAL_ERROR "POV-Ray does not render the installed example scene: status ${status}\n"
                      "${output}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed layout complete")
