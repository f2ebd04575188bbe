# cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUT=DIR -P BuildDeb.cmake
# Builds the package afresh into DIR, and fails unless exactly one .deb of
# the gadget comes out.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT} RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${_status}")
endif()
file(GLOB _debs ${OUT}/tarvik_*.deb)
list(LENGTH _debs _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "expected one tarvik_*.deb in ${OUT}, found: ${_debs}")
endif()
