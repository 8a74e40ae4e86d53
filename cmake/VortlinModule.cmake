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
#
# On a multiarch system (Debian and its kin) the libraries go into
# lib/<triplet>, as Debian's own packages put them, whatever the prefix:
# /usr/local/lib/<triplet> is on the loader's and pkg-config's paths there too.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}
      CACHE PATH "Object code libraries (lib/<multiarch triplet>)")
endif()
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

# The modules each module links, from the targets themselves: for module m,
# VORTLIN_USES_<m> in the caller's scope lists the other modules its targets
# link (directly, publicly or privately), in the order of `modules`.
function(vortlin_module_uses modules)
  foreach(module IN LISTS modules)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/src/${module} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      set(moduleof_${target} ${module})
    endforeach()
    set(targets_${module} ${targets})
  endforeach()
  foreach(module IN LISTS modules)
    set(linked "")
    foreach(target IN LISTS targets_${module})
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(links ${target} LINK_LIBRARIES)
        if(links)
          list(APPEND linked ${links})
        endif()
      endif()
    endforeach()
    # Generator expressions ($<BUILD_INTERFACE:...>) hold no module target.
    set(uses "")
    foreach(other IN LISTS modules)
      if(NOT other STREQUAL module)
        foreach(target IN LISTS targets_${other})
          if(target IN_LIST linked AND NOT other IN_LIST uses)
            list(APPEND uses ${other})
          endif()
        endforeach()
      endif()
    endforeach()
    set(VORTLIN_USES_${module} ${uses} PARENT_SCOPE)
  endforeach()
endfunction()

# Dependencies point down only: a module that links a module listed after
# it (or itself, through another) stops the configure.
function(vortlin_check_layering modules)
  vortlin_module_uses("${modules}")
  set(below "")
  foreach(module IN LISTS modules)
    foreach(used IN LISTS VORTLIN_USES_${module})
      if(NOT used IN_LIST below)
        message(FATAL_ERROR "module ${module} links ${used}, which is not below it in VORTLIN_MODULES")
      endif()
    endforeach()
    list(APPEND below ${module})
  endforeach()
endfunction()
