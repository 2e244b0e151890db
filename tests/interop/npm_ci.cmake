# Installs the pinned SDK client into CLIENT_DIR with `npm ci`. ctest runs this
# before every interop run, so the install is skipped when node_modules was
# made from the same package.json and package-lock.json.
#
#   cmake -DNPM=<npm> -DCLIENT_DIR=<dir> -P npm_ci.cmake
file(SHA256 ${CLIENT_DIR}/package.json manifest_hash)
file(SHA256 ${CLIENT_DIR}/package-lock.json lock_hash)
set(wanted "${manifest_hash} ${lock_hash}")
set(stamp ${CLIENT_DIR}/node_modules/.installed-from)

if(EXISTS ${stamp})
  file(READ ${stamp} installed)
  if(installed STREQUAL wanted)
    message(STATUS "SDK client already installed in ${CLIENT_DIR}")
    return()
  endif()
endif()

# No install scripts: nothing in the pinned tree needs one.
execute_process(
  COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts
  WORKING_DIRECTORY ${CLIENT_DIR}
  RESULT_VARIABLE npm_status)
if(NOT npm_status EQUAL 0)
  message(FATAL_ERROR "npm ci in ${CLIENT_DIR} failed: ${npm_status}")
endif()
file(WRITE ${stamp} "${wanted}")
