# Include paths of a module library. Each module library also has its name
# in the package, vortlin::<name> (an ALIAS beside its add_library), so a
# project that builds vortlin inside its own tree links the same names as one
# that finds the installed package.
#
# The public headers under include/vortlin/ are what a user of the libraries
# includes; they are the only ones ever installed.
#
# A module's internal headers stay beside its sources and keep their
# "<module>/<header>.hpp" spelling. Each module gets a build-tree folder that
# holds nothing but a link named after the module, pointing at its source
# folder. The module target exports that folder, so a target sees a module's
# internal headers exactly when it links the module: an include of a module
# one does not link fails to build. Exporting src/ itself would show every
# module to every target.
include(GNUInstallDirs)

function(vortlin_module_includes target module)
  set(folder ${PROJECT_BINARY_DIR}/modules/${module})
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${module} ${folder}/${module} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target}
    ${scope} $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
           $<BUILD_INTERFACE:${folder}>)
endfunction()
