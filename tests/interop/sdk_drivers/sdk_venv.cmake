# The venv of the client atlas's Python drivers (python_sdk.py,
# fastmcp_client.py): made with PYTHON in VENV, then filled with exactly what
# REQUIREMENTS pins (pip install --require-hashes). Run by the fixture test
# interop_sdk_venv:
#
#   cmake -DPYTHON=... -DVENV=... -DREQUIREMENTS=.../requirements.txt \
#     -DWHEELS=... -P sdk_venv.cmake
#
# A venv filled from the same requirements by the same Python is kept; any
# other is made anew. The wheels are downloaded into WHEELS (the build gives
# a folder of the user's cache, ~/.cache/pellory-vantix/sdk-wheels); the venv
# is filled from there alone, and the index is asked only when some wheel is
# missing there: a new venv needs the network only for wheels no earlier one
# had. Every wheel is checked against its hash on the way in and out.
foreach(variable IN ITEMS PYTHON VENV REQUIREMENTS WHEELS)
  if(NOT ${variable})
    message(FATAL_ERROR "sdk_venv.cmake: -D${variable}=... is required")
  endif()
endforeach()

set(stamp ${VENV}/vantix-requirements.txt)
file(READ ${REQUIREMENTS} wanted)
string(PREPEND wanted "# python: ${PYTHON}\n")
if(EXISTS ${stamp} AND EXISTS ${VENV}/bin/python)
  file(READ ${stamp} installed)
  if(installed STREQUAL wanted)
    message(STATUS "the venv ${VENV} holds what ${REQUIREMENTS} pins")
    return()
  endif()
endif()

string(TIMESTAMP started "%s")
file(REMOVE_RECURSE ${VENV})
execute_process(COMMAND ${PYTHON} -m venv ${VENV} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PYTHON} -m venv ${VENV} failed (${status})")
endif()
set(pip ${VENV}/bin/python -m pip --disable-pip-version-check)
set(install ${pip} install --quiet --require-hashes --no-deps --only-binary=:all:
  --no-index --find-links ${WHEELS} -r ${REQUIREMENTS})
# From the wheels at hand first; only when some are missing, the index.
execute_process(COMMAND ${install} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(NOT status EQUAL 0)
  execute_process(
    COMMAND ${pip} download --quiet --require-hashes --no-deps --only-binary=:all:
      --dest ${WHEELS} -r ${REQUIREMENTS}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "downloading what ${REQUIREMENTS} pins into ${WHEELS} failed (${status})")
  endif()
  execute_process(COMMAND ${install} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing ${REQUIREMENTS} into ${VENV} from ${WHEELS} failed (${status})")
  endif()
endif()
# What the drivers import, imported once: a venv that cannot is no fixture.
execute_process(
  COMMAND ${VENV}/bin/python -c "import importlib.metadata as m, mcp, fastmcp; print('mcp', m.version('mcp'), 'fastmcp', m.version('fastmcp'))"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the venv ${VENV} cannot import mcp and fastmcp")
endif()
file(WRITE ${stamp} "${wanted}")
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
message(STATUS "made the venv ${VENV} in ${seconds} s")
