# ostrel_layer(NAME <folder of src/> [DEPENDS <layer>...] [LIBRARIES <target>...]
#              [EXCLUDE <file>...] [OBJECT])
#
# Declares the library ostrel_<NAME> from every .cpp below src/<NAME>/ (less
# the EXCLUDE files, relative to that folder): a static library, an object
# library with OBJECT, an interface library when the folder has headers only.
# Its sources include headers as "<layer>/<file>.hpp", and the include path of
# the layer and of everything linking it holds only src/<NAME> itself and,
# through DEPENDS, the layers below it: an include of a layer above fails to
# build. Layers are declared bottom up, so a DEPENDS can only name a layer
# declared before; LIBRARIES are outside libraries the layer uses.
function(ostrel_layer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "OBJECT" "NAME" "DEPENDS;LIBRARIES;EXCLUDE")
  set(dir ${PROJECT_SOURCE_DIR}/src/${arg_NAME})
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "ostrel_layer: there is no folder src/${arg_NAME}")
  endif()
  # The layer's include root: one folder holding a link to src/<NAME> alone.
  set(root ${PROJECT_BINARY_DIR}/layers/${arg_NAME})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${arg_NAME} SYMBOLIC)

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  set(target ostrel_${arg_NAME})
  set(scope PUBLIC)
  if(arg_OBJECT)
    add_library(${target} OBJECT ${sources})
  elseif(sources)
    add_library(${target} STATIC ${sources})
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  foreach(dep ${arg_DEPENDS})
    if(NOT TARGET ostrel_${dep})
      message(FATAL_ERROR "ostrel_layer: ${arg_NAME} depends on ${dep}, which is not declared before it")
    endif()
    target_link_libraries(${target} ${scope} ostrel_${dep})
  endforeach()
  target_link_libraries(${target} ${scope} ${arg_LIBRARIES})
endfunction()
