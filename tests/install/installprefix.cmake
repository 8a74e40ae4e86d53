# cmake -Dbuild=<build folder> -Dprefix=<folder> -Dfresh=<folders> -P installprefix.cmake
# Installs the build into a fresh prefix; the folders in fresh are removed.
file(REMOVE_RECURSE ${prefix} ${fresh})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
