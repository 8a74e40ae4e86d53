# cmake -Dcompiler=<c++> "-Dflags=<compile and link flags>" -Dpkgconfig=<pkg-config>
#       -Dpcdir=<prefix's pkgconfig folder> -Dsource=<program> -Dprogram=<output>
#       -P plainpkgconfig.cmake
# Builds a program as a user's makefile does, with nothing but the flags
# pkg-config gives for vortlin (no CMake search paths behind them), and runs
# it: vortlin.pc must name its include folder and its library folder itself.
set(ENV{PKG_CONFIG_PATH} ${pcdir})
execute_process(COMMAND ${pkgconfig} --cflags --libs vortlin
                OUTPUT_VARIABLE pcflags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs vortlin failed: ${status}")
endif()
execute_process(COMMAND ${pkgconfig} --variable=libdir vortlin
                OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(pcflags UNIX_COMMAND "${pcflags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
file(REMOVE ${program})
get_filename_component(folder ${program} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${compiler} -std=c++20 ${flags} ${source} -o ${program} ${pcflags}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "c++ ${source} $(pkg-config --cflags --libs vortlin) failed: ${status}")
endif()
# Shared libraries are found where vortlin.pc says they are.
set(ENV{LD_LIBRARY_PATH} ${libdir})
execute_process(COMMAND ${program} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} failed: ${status}")
endif()
