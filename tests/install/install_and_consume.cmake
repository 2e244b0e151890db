# Installs a build tree into a fresh prefix, checks that every file a client
# relies on is there, then configures, builds and tests the client project in
# consumer/ against that prefix alone.
#
# Run as: cmake -DBUILD_DIR=... -DCONFIG=... -DWORK_DIR=... -DCONSUMER_SOURCE_DIR=...
#   -DGENERATOR=... -DMAKE_PROGRAM=... -DCTEST=... -DEXECUTABLE=... -DFAULTS_EXECUTABLE=...
#   -DMAN_DIR=... -DPACKAGE_DIR=... -P install_and_consume.cmake
# EXECUTABLE, FAULTS_EXECUTABLE, MAN_DIR and PACKAGE_DIR are relative to the prefix.

foreach(input IN ITEMS BUILD_DIR WORK_DIR CONSUMER_SOURCE_DIR GENERATOR CTEST EXECUTABLE
    FAULTS_EXECUTABLE MAN_DIR PACKAGE_DIR)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "${input} is not set")
  endif()
endforeach()

function(run_step what)
  message(STATUS "== ${what}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status})")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(client_build_dir ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

set(config_option)
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()
run_step("install into ${prefix}"
  ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_option})

# The man page may be installed compressed or not.
foreach(pattern IN ITEMS
    ${EXECUTABLE}
    ${FAULTS_EXECUTABLE}
    ${MAN_DIR}/pellory_vantix.1*
    ${MAN_DIR}/pellory_vantix_faults.1*
    ${PACKAGE_DIR}/pellory_vantixConfig.cmake
    ${PACKAGE_DIR}/pellory_vantixConfigVersion.cmake
    ${PACKAGE_DIR}/pellory_vantixTargets.cmake)
  file(GLOB found ${prefix}/${pattern})
  if(NOT found)
    message(FATAL_ERROR "not installed: ${pattern}")
  endif()
endforeach()

# Only the temporary prefix may satisfy find_package: no system directories,
# no package registries, so a copy installed elsewhere cannot stand in.
set(make_program_option)
if(MAKE_PROGRAM)
  set(make_program_option -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run_step("configure the client project"
  ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${client_build_dir} -G ${GENERATOR}
    ${make_program_option}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)

file(STRINGS ${client_build_dir}/CMakeCache.txt package_dir_entry REGEX "^pellory_vantix_DIR:")
if(NOT package_dir_entry STREQUAL "pellory_vantix_DIR:PATH=${prefix}/${PACKAGE_DIR}")
  message(FATAL_ERROR "the client found the package elsewhere: ${package_dir_entry}")
endif()

run_step("build the client project" ${CMAKE_COMMAND} --build ${client_build_dir})
run_step("test the client project"
  ${CTEST} --test-dir ${client_build_dir} --output-on-failure --no-tests=error)
