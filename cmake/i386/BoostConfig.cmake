# Boost for the 32-bit build: only Boost.Context is linked, by full path to
# the libboost-context1.74.0:i386 runtime package (its -dev package cannot be
# installed beside the amd64 one; the headers are the same).
set(_ostrel_boost_context /usr/lib/i386-linux-gnu/libboost_context.so.1.74.0)
if(NOT EXISTS ${_ostrel_boost_context})
  set(Boost_FOUND FALSE)
  set(Boost_NOT_FOUND_MESSAGE "${_ostrel_boost_context} is missing: apt-get install libboost-context1.74.0:i386")
  return()
endif()
if(NOT TARGET Boost::context)
  add_library(Boost::context SHARED IMPORTED)
  set_target_properties(Boost::context PROPERTIES IMPORTED_LOCATION ${_ostrel_boost_context})
endif()
set(Boost_context_FOUND TRUE)
set(Boost_FOUND TRUE)
set(Boost_VERSION 1.74.0)
